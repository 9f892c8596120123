/*
 * Edits one bill line's unit price and discount, each shown only when allowed. apply() validates
 * the fields and hands onApply a LinePriceChange. The change carries a price only when it differs
 * from the line's current one, and a discount whenever the discount field exists.
 * showLinePriceDialog places the widget in a modal dialog that accepts after onApply runs.
 */
#include "screens/billing/dialogs/line_price.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "components/common/colors.h"
#include "components/common/dialogs.h"
#include "components/common/text.h"
#include "components/widgets/decimal_validator.h"
#include "screens/app_context.h"
#include "screens/billing/barcode_listener.h"
#include "screens/billing/dialogs/checkout.h"
#include "utils/int.h"

LinePriceWidget::LinePriceWidget(const BillItemModel& line, bool allowPrice, bool allowDiscount,
                                 std::function<void(const LinePriceChange&)> onApply, QWidget* parent)
    : QWidget(parent), line_(line), onApply_(std::move(onApply)) {
  setObjectName(QStringLiteral("linePriceWidget"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 12, 24, 20);
  column->setSpacing(10);
  column->addWidget(text(line.name, {.weight = 600, .size = 15}, this));
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(10);
  int row = 0;
  // The price field starts from the line's override unit price when it has one, otherwise from its
  // list price.
  if (allowPrice) {
    grid->addWidget(text(QStringLiteral("Unit price"), {}, this), row, 0);
    price_ = new QLineEdit(formatNumberToFixed(line.unitPrice.value_or(line.price)), this);
    price_->setObjectName(QStringLiteral("linePrice"));
    usePriceFormatter(price_);
    excludeFromScans(price_);
    grid->addWidget(price_, row, 1);
    ++row;
  }
  if (allowDiscount) {
    grid->addWidget(text(QStringLiteral("Discount"), {}, this), row, 0);
    discount_ = new QLineEdit(this);
    discount_->setObjectName(QStringLiteral("lineDiscount"));
    usePriceFormatter(discount_);
    excludeFromScans(discount_);
    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("lineDiscountKind"));
    kind_->addItem(QStringLiteral("AED"));
    kind_->addItem(QStringLiteral("%"));
    // A percent discount wins over an amount when prefilling. A zero amount leaves the field empty
    // so the placeholder-free field reads as no discount.
    if (line.discountPercent) {
      kind_->setCurrentIndex(1);
      discount_->setText(formatNumberToFixed(*line.discountPercent));
    } else if (line.discount != 0) {
      discount_->setText(formatNumberToFixed(line.discount));
    }
    grid->addWidget(discount_, row, 1);
    grid->addWidget(kind_, row, 2);
    ++row;
  }
  column->addLayout(grid);
  message_ = text(QString(), {.colour = errorColor, .size = 13}, this);
  message_->setObjectName(QStringLiteral("linePriceMessage"));
  column->addWidget(message_);
  apply_ = new QPushButton(QStringLiteral("Apply"), this);
  apply_->setObjectName(QStringLiteral("applyLinePrice"));
  apply_->setStyleSheet(elevatedButtonStyle());
  apply_->setMinimumHeight(40);
  apply_->setAutoDefault(false);
  connect(apply_, &QPushButton::clicked, this, [this] { apply(); });
  column->addWidget(apply_);
  // Enter in the last field applies; in the price field it moves on.
  if (price_ && discount_) connect(price_, &QLineEdit::returnPressed, this, [this] { discount_->setFocus(); });
  QLineEdit* last = discount_ ? discount_ : price_;
  if (last) connect(last, &QLineEdit::returnPressed, this, [this] { apply(); });
  // The first field shown gets focus with its text selected, so typing replaces the old value.
  if (QLineEdit* first = price_ ? price_ : discount_) {
    first->setFocus();
    first->selectAll();
  }
}

void LinePriceWidget::apply() {
  LinePriceChange change;
  if (price_) {
    const auto price = numberIn(price_);
    // An empty field, text that is not a number, zero and negative prices are all refused with a
    // message, and nothing is applied.
    if (!price || *price <= 0) {
      message_->setText(QStringLiteral("Enter a price above zero"));
      return;
    }
    // The price is compared exactly with the prefilled value, so leaving 12.50 as it was sends no
    // price change.
    if (*price != line_.unitPrice.value_or(line_.price)) change.unitPrice = *price;
  }
  if (discount_) {
    // An emptied discount field counts as 0 and is still sent, which clears any discount the line
    // had.
    const double value = numberIn(discount_).value_or(0.0);
    LineDiscount d;
    if (kind_->currentIndex() == 1) {
      // 100% itself is accepted; only values above it are refused. Amount discounts are not
      // bounded here.
      if (value > 100) {
        message_->setText(QStringLiteral("A discount cannot be more than 100%"));
        return;
      }
      d.percent = value;
    } else {
      d.amount = value;
    }
    change.discount = d;
  }
  if (onApply_) onApply_(change);
}

// onApply runs before the dialog is accepted. The QPointer guard skips the accept once the
// stack-allocated dialog is gone.
void showLinePriceDialog(AppContext& context, QWidget* parent, const BillItemModel& line, bool allowPrice,
                         bool allowDiscount, std::function<void(const LinePriceChange&)> onApply) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("linePriceDialog"));
  dialog.setWindowTitle(QStringLiteral("Price and Discount"));
  dialog.setModal(true);
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* title = text(QStringLiteral("Price and Discount"), {.weight = 700, .size = 20}, &dialog);
  title->setContentsMargins(24, 16, 24, 0);
  layout->addWidget(title);
  QPointer<QDialog> guard(&dialog);
  layout->addWidget(new LinePriceWidget(
      line, allowPrice, allowDiscount,
      [guard, onApply = std::move(onApply)](const LinePriceChange& change) {
        if (onApply) onApply(change);
        if (guard) guard->accept();
      },
      &dialog));
  dialog.setMinimumWidth(380);
  context.dialogs().exec(dialog);
}
