/*
 * Shows the figures of the bill in progress with the Checkout and Clear buttons. The constructor
 * reads the tax rate and whether tax is charged once, lays out the rows, and ends with setLines on
 * an empty list, so the panel starts at zero with both buttons disabled. After that, the owner
 * calls setLines with each new list of lines. It recomputes the figures with figuresOf, rewrites
 * every amount and re-reads the tax label, so a renamed label shows at the next redraw while the
 * rate keeps its value from construction. The text getters return what the amounts currently show.
 */
#include "screens/billing/comps/summary.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "calculations/bill_calculation.h"
#include "components/common/colors.h"
#include "components/common/dirhams.h"
#include "components/common/text.h"
#include "components/widgets/icons.h"
#include "db/app_data.h"
#include "screens/app_context.h"
#include "screens/billing/dialogs/checkout.h"
#include "utils/int.h"

namespace {
const QColor kGrey{117, 117, 117};

// The extra stylesheet rule greys the button when it is disabled, which is how an empty bill shows
// on both buttons.
QPushButton* panelButton(const QString& label, Icon icon, const QColor& colour, QWidget* parent) {
  auto* b = new QPushButton(label, parent);
  b->setIcon(makeIcon(icon, Qt::white, 18));
  b->setLayoutDirection(Qt::RightToLeft);  // the icon at the button's end
  b->setMinimumHeight(40);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(elevatedButtonStyle(colour) +
                   QStringLiteral("QPushButton:disabled { background: #c8c8c8; color: #f4f4f4; }"));
  return b;
}
}  // namespace

BillingSummary::BillingSummary(AppContext& context, std::function<void()> onCheckout, std::function<void()> onClear,
                               QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("billingSummary"));
  // If a read fails, the error is only logged and any value not yet read keeps its default: rate 0
  // and tax charged. For example, when defaultTaxRate throws, a tax row at a zero rate is shown.
  try {
    rate_ = context.data().taxConfigs().defaultTaxRate();
    chargesTax_ = context.data().taxConfigs().chargesTax();
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error reading the tax rate: " << e.what();
  }

  auto* grid = new QGridLayout();
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(6);
  grid->addWidget(text(QStringLiteral("Total: "), {}, this), 0, 0);
  subtotal_ = new Dirhams(QStringLiteral("0.00"), std::nullopt, 16, 16, this);
  subtotal_->setObjectName(QStringLiteral("summarySubtotal"));
  grid->addWidget(subtotal_, 0, 1, Qt::AlignRight);
  taxLabel_ = text(QString(), {.colour = kGrey}, this);
  taxLabel_->setObjectName(QStringLiteral("summaryTaxLabel"));
  grid->addWidget(taxLabel_, 2, 0);
  tax_ = new Dirhams(QStringLiteral("0.00"), kGrey, 16, 16, this);
  tax_->setObjectName(QStringLiteral("summaryTax"));
  grid->addWidget(tax_, 2, 1, Qt::AlignRight);
  discountLabel_ = text(QStringLiteral("Discount: "), {.colour = kGrey}, this);
  // The grid places rows by their number, not by the order they are added: subtotal 0, discount 1,
  // tax 2, grand total 3. So the discount sits above the tax even though it is created after it.
  grid->addWidget(discountLabel_, 1, 0);
  discount_ = new Dirhams(QStringLiteral("0.00"), kGrey, 16, 16, this);
  discount_->setObjectName(QStringLiteral("summaryDiscount"));
  grid->addWidget(discount_, 1, 1, Qt::AlignRight);
  // With tax switched off the till shows no tax row at all.
  taxLabel_->setVisible(chargesTax_);
  // chargesTax_ is fixed here, so setLines never changes this visibility, though it still writes
  // the tax amount and label into the hidden row.
  tax_->setVisible(chargesTax_);
  grid->addWidget(text(QStringLiteral("Grand Total: "), {.weight = 700, .size = 18}, this), 3, 0);
  total_ = new Dirhams(QStringLiteral("0.00"), std::nullopt, 20, 20, this);
  total_->setObjectName(QStringLiteral("summaryGrandTotal"));
  QFont bold = total_->font();
  bold.setBold(true);
  total_->setFont(bold);
  grid->addWidget(total_, 3, 1, Qt::AlignRight);
  // Column 0 takes all spare width, which keeps the amounts packed against the right edge.
  grid->setColumnStretch(0, 1);

  checkout_ = panelButton(QStringLiteral("Checkout"), Icon::ArrowForward, primaryColor, this);
  checkout_->setObjectName(QStringLiteral("checkoutButton"));
  checkout_->setToolTip(QStringLiteral("Checkout (F12)"));
  clear_ = panelButton(QStringLiteral("Clear"), Icon::Clear, errorColor, this);
  clear_->setObjectName(QStringLiteral("clearButton"));
  // A scanner's Enter must never press these.
  for (QPushButton* b : {checkout_, clear_}) {
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
  }
  // An empty callback leaves the button inert; the same holds for Clear below.
  connect(checkout_, &QPushButton::clicked, this, [onCheckout] {
    if (onCheckout) onCheckout();
  });
  connect(clear_, &QPushButton::clicked, this, [onClear] {
    if (onClear) onClear();
  });

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(10);
  buttons->addWidget(checkout_, 1);
  buttons->addWidget(clear_, 1);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(10);
  column->addLayout(grid);
  column->addStretch(1);
  column->addLayout(buttons);
  // Starting from an empty list writes the zero amounts, hides the discount row and disables both
  // buttons, the same state an emptied bill has later.
  setLines({});
}

// Falls back to "VAT" when the settings cannot be read, so the tax row always has a name.
QString BillingSummary::readTaxLabel() const {
  try {
    return context_.data().taxConfigs().taxLabel();
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error reading the tax label: " << e.what();
    return QStringLiteral("VAT");
  }
}

void BillingSummary::setLines(const std::vector<BillItemModel>& lines) {
  // Every amount is written with two decimals, so a subtotal of 12.5 shows as "12.50".
  const BillFigures f = figuresOf(lines);
  subtotal_->setAmount(QString::number(f.subtotal, 'f', 2));
  discount_->setAmount(QString::number(f.discount, 'f', 2));
  // The discount row appears only for a nonzero discount, so a bill without discounts shows just
  // the subtotal, tax and grand total.
  discountLabel_->setVisible(f.discount != 0);
  discount_->setVisible(f.discount != 0);
  // The label is re-read on each call, while rate_ is the value read at construction; the text is
  // the label, then the rate with a percent sign in parentheses, then a colon.
  taxLabel_->setText(readTaxLabel() + QStringLiteral(" (") + formatNumberToFixed(rate_) + QStringLiteral("%): "));
  tax_->setAmount(QString::number(f.tax, 'f', 2));
  total_->setAmount(QString::number(f.total, 'f', 2));
  // Both buttons depend only on whether the bill has lines, not on the total, so a bill whose
  // total is zero can still be checked out or cleared.
  checkout_->setEnabled(!lines.empty());
  clear_->setEnabled(!lines.empty());
}

// These return the displayed strings, already formatted to two decimals.
QString BillingSummary::subtotalText() const { return subtotal_->amount(); }
QString BillingSummary::taxText() const { return tax_->amount(); }
QString BillingSummary::discountText() const { return discount_->amount(); }
QString BillingSummary::grandTotalText() const { return total_->amount(); }
QString BillingSummary::taxLabelText() const { return taxLabel_->text(); }
