#include "screens/sales/index.h"

#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLocale>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <chrono>
#include <exception>

#include "components/common/colors.h"
#include "components/common/dialogs.h"
#include "components/common/dirhams.h"
#include "components/common/snack.h"
#include "components/common/text.h"
#include "db/app_data.h"
#include "db/sales_export.h"
#include "screens/app_context.h"
#include "screens/sales/bill_details.h"
#include "screens/sales/export_range_dialog.h"
#include "utils/date_time.h"
#include "utils/int.h"

// --- BillDataSource ---------------------------------------------------------

BillDataSource::BillDataSource(const BillDB& bills, QObject* parent) : QAbstractTableModel(parent), bills_(bills) {
  setPage(1);
}

int BillDataSource::pageCount() const {
  return static_cast<int>(std::max<qint64>(1, (total_ + kPageSize - 1) / kPageSize));
}

bool BillDataSource::setPage(int page) {
  try {
    const qint64 total = bills_.totalCount();
    const int pages = static_cast<int>(std::max<qint64>(1, (total + kPageSize - 1) / kPageSize));
    const int chosen = std::clamp(page, 1, pages);
    std::vector<BillModel> bills = bills_.getPaginatedBills(chosen, kPageSize);
    std::vector<BillRow> rows;
    rows.reserve(bills.size());
    for (const BillModel& b : bills) rows.push_back(rowOf(b));
    beginResetModel();
    total_ = total;
    page_ = chosen;
    page_bills_ = std::move(bills);
    rows_ = std::move(rows);
    endResetModel();
    return true;
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("Error loading bills: ") + QString::fromUtf8(e.what());
    return false;
  }
}

std::optional<BillRow> BillDataSource::getRow(int index) const {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return std::nullopt;
  return rows_[static_cast<std::size_t>(index)];
}

const BillModel* BillDataSource::bill(int index) const {
  if (index < 0 || index >= static_cast<int>(page_bills_.size())) return nullptr;
  return &page_bills_[static_cast<std::size_t>(index)];
}

QString BillDataSource::paymentStatus(double paid, double total) {
  // Comparisons with NaN are false, so a value that is not a number falls
  // through to "Unpaid".
  if (paid >= total) return QStringLiteral("Paid");
  if (paid > 0 && paid < total) return QStringLiteral("Partial");
  return QStringLiteral("Unpaid");
}

QString BillDataSource::paymentLabel(PaymentMethod m) {
  switch (m) {
    case PaymentMethod::cash: return QStringLiteral("Cash");
    case PaymentMethod::card: return QStringLiteral("Card");
    case PaymentMethod::online: return QStringLiteral("Online");
    case PaymentMethod::other: break;
  }
  return QStringLiteral("Unknown");
}

Icon BillDataSource::paymentIcon(PaymentMethod m) {
  switch (m) {
    case PaymentMethod::cash: return Icon::Money;
    case PaymentMethod::card: return Icon::CreditCard;
    case PaymentMethod::online: return Icon::Payment;
    case PaymentMethod::other: break;
  }
  return Icon::HelpCircle;
}

QString BillDataSource::deliveryLabel(DeliveryType d) {
  switch (d) {
    case DeliveryType::delivery: return QStringLiteral("Delivery");
    case DeliveryType::pickup: return QStringLiteral("Pickup");
    case DeliveryType::inShop: break;
  }
  return QStringLiteral("In-Store");
}

Icon BillDataSource::deliveryIcon(DeliveryType d) {
  switch (d) {
    case DeliveryType::delivery: return Icon::LocalShipping;
    case DeliveryType::pickup: return Icon::Storefront;
    case DeliveryType::inShop: break;
  }
  return Icon::Store;
}

BillRow BillDataSource::rowOf(const BillModel& bill) {
  BillRow r;
  r.billNo = bill.billNo;
  r.customer = bill.customerName.value_or(QString());
  r.paymentMethod = paymentLabel(bill.paymentMethod);
  r.paymentIcon = paymentIcon(bill.paymentMethod);
  r.deliveryType = deliveryLabel(bill.deliveryType);
  r.deliveryIcon = deliveryIcon(bill.deliveryType);
  const double total = bill.figures().total;
  r.total = formatNumberToFixed(total);
  r.paymentStatus = paymentStatus(bill.paidAmount, total);
  if (bill.isReturn()) {
    // A credit note: marked with the bill it refunds, where a sale shows
    // whether it was paid.
    r.paymentStatus = QStringLiteral("Return of ") + bill.returnOfBillNo.value_or(QString());
  }
  r.createdAt = formatDateTime(bill.createdAt());
  return r;
}

int BillDataSource::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int BillDataSource::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant BillDataSource::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const BillRow& r = rows_[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case BillNo: return r.billNo;
      case Customer: return r.customer;
      case Payment: return r.paymentMethod;
      case Delivery: return r.deliveryType;
      case Total: return r.total;
      case Status: return r.paymentStatus;
      case CreatedAt: return r.createdAt;
      case Actions: return QStringLiteral("Details");
      default: return {};
    }
  }
  if (role == IconRole) {
    if (index.column() == Payment) return static_cast<int>(r.paymentIcon);
    if (index.column() == Delivery) return static_cast<int>(r.deliveryIcon);
    return {};
  }
  if (role == Qt::TextAlignmentRole) {
    if (index.column() == Payment || index.column() == Delivery || index.column() == Actions)
      return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  }
  return {};
}

QVariant BillDataSource::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) {
    static const char* const titles[] = {"Bill No.",      "Customer",       "Payment Method", "Delivery Type",
                                         "Total",         "Payment Status", "Created At",     "Actions"};
    if (section >= 0 && section < ColumnCount) return QString::fromLatin1(titles[section]);
  }
  if (role == Qt::TextAlignmentRole) {
    if (section == Payment || section == Delivery || section == Actions)
      return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  }
  return {};
}

// --- BillRowDelegate --------------------------------------------------------

namespace {

constexpr int kRowHeight = 48;
constexpr int kIconSize = 16;

QFont sizedFont(const QFont& base, qreal px, int weight = -1) {
  QFont f = base;
  f.setPixelSize(static_cast<int>(px));
  if (weight > 0) f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

}  // namespace

QRect BillRowDelegate::buttonRect(const QRect& cell) {
  const QSize size(84, 32);
  return QRect(cell.center().x() - size.width() / 2 + 1, cell.center().y() - size.height() / 2 + 1, size.width(),
               size.height());
}

QSize BillRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  s.setHeight(kRowHeight);
  if (index.column() == BillDataSource::Payment || index.column() == BillDataSource::Delivery)
    s.setWidth(s.width() + kIconSize + 6);
  if (index.column() == BillDataSource::Actions) s.setWidth(110);
  return s;
}

void BillRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int column = index.column();
  if (column != BillDataSource::Payment && column != BillDataSource::Delivery && column != BillDataSource::Total &&
      column != BillDataSource::Actions && column != BillDataSource::CreatedAt) {
    QStyleOptionViewItem opt = option;
    opt.rect.adjust(8, 0, -4, 0);
    QStyledItemDelegate::paint(painter, opt, index);
    return;
  }
  // The background (selection, hover) as the style draws it, without text.
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  opt.text.clear();
  opt.icon = QIcon();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : nullptr;
  if (style) style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect cell = option.rect;
  const QColor textColour = option.palette.color(QPalette::Text);
  const QString label = index.data(Qt::DisplayRole).toString();

  if (column == BillDataSource::Payment || column == BillDataSource::Delivery) {
    const QFont font = sizedFont(option.font, 14);
    const QFontMetrics fm(font);
    const int w = kIconSize + 6 + fm.horizontalAdvance(label);
    const int x = cell.center().x() - w / 2;
    const int y = cell.center().y();
    paintIcon(*painter, static_cast<Icon>(index.data(BillDataSource::IconRole).toInt()),
              QRectF(x, y - kIconSize / 2.0, kIconSize, kIconSize), primaryColor);
    painter->setFont(font);
    painter->setPen(textColour);
    painter->drawText(QRect(x + kIconSize + 6, cell.top(), w, cell.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      label);
  } else if (column == BillDataSource::Total) {
    // The dirham sign at 10 and the amount at 12, semi-bold, as Dirhams draws
    // them.
    const QFont font = sizedFont(option.font, 12, 600);
    const QFontMetrics fm(font);
    const qreal x = cell.left() + 8;
    const qreal baseline = cell.center().y() + fm.capHeight() / 2.0;
    painter->setPen(Qt::NoPen);
    painter->setBrush(textColour);
    painter->drawPath(Dirhams::signPath(10).translated(x, baseline + 1));
    painter->setFont(font);
    painter->setPen(textColour);
    painter->drawText(QPointF(x + Dirhams::signWidth(10) + 3, baseline), label);
  } else if (column == BillDataSource::CreatedAt) {
    painter->setFont(sizedFont(option.font, 13));
    painter->setPen(textColour);
    painter->drawText(cell.adjusted(8, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, label);
  } else {
    // An outlined button.
    const QRectF r = QRectF(buttonRect(cell)).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool hover = option.state & QStyle::State_MouseOver;
    painter->setPen(QPen(primaryColor, 1));
    painter->setBrush(hover ? QColor(primaryColor.red(), primaryColor.green(), primaryColor.blue(), 24)
                            : QColor(Qt::transparent));
    painter->drawRoundedRect(r, r.height() / 2, r.height() / 2);
    painter->setFont(sizedFont(option.font, 14, 500));
    painter->setPen(primaryColor);
    painter->drawText(r, Qt::AlignCenter, label);
  }
  painter->restore();
}

bool BillRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
  if (index.column() == BillDataSource::Actions && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && buttonRect(option.rect).contains(mouse->position().toPoint())) {
      Q_EMIT detailsClicked(index.row());
      return true;
    }
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// --- SalesIndex -------------------------------------------------------------

namespace {

QPushButton* pagerButton(const QString& label, const QString& name, QWidget* parent) {
  auto* b = new QPushButton(label, parent);
  b->setObjectName(name);
  b->setCursor(Qt::PointingHandCursor);
  b->setMinimumWidth(84);
  return b;
}

QString grouped(qint64 n) { return QLocale(QLocale::English).toString(n); }

}  // namespace

SalesIndex::SalesIndex(AppContext& context, QWidget* parent) : QWidget(parent), ctx_(context) {
  setObjectName(QStringLiteral("salesIndex"));
  source_ = new BillDataSource(ctx_.data().bills(), this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 12);
  column->setSpacing(10);

  // Heading: title and count on the left, export on the right.
  auto* head = new QHBoxLayout;
  auto* title = text(QStringLiteral("Sales"), {std::nullopt, 600, 22}, this);
  head->addWidget(title);
  head->addSpacing(12);
  count_ = text(QString(), {QColor(110, 110, 110), std::nullopt, 14}, this);
  count_->setObjectName(QStringLiteral("billCount"));
  head->addWidget(count_, 0, Qt::AlignBottom);
  head->addStretch(1);

  progressRow_ = new QWidget(this);
  progressRow_->setObjectName(QStringLiteral("exportProgress"));
  auto* prow = new QHBoxLayout(progressRow_);
  prow->setContentsMargins(0, 0, 0, 0);
  progressText_ = text(QString(), {QColor(90, 90, 90), std::nullopt, 13}, progressRow_);
  progress_ = new QProgressBar(progressRow_);
  progress_->setFixedWidth(180);
  progress_->setTextVisible(false);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), progressRow_);
  cancel->setObjectName(QStringLiteral("cancelExport"));
  connect(cancel, &QPushButton::clicked, this, [this] { endExport(true); });
  prow->addWidget(progressText_);
  prow->addWidget(progress_);
  prow->addWidget(cancel);
  progressRow_->hide();
  head->addWidget(progressRow_);
  head->addSpacing(12);

  exportButton_ = new QPushButton(makeIcon(Icon::Receipt, primaryColor, 18), QStringLiteral("Export CSV"), this);
  exportButton_->setObjectName(QStringLiteral("exportCsv"));
  exportButton_->setCursor(Qt::PointingHandCursor);
  exportButton_->setMinimumHeight(36);
  connect(exportButton_, &QPushButton::clicked, this, [this] { exportCsv(); });
  head->addWidget(exportButton_);
  column->addLayout(head);

  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("salesTable"));
  table_->setModel(source_);
  auto* delegate = new BillRowDelegate(table_);
  table_->setItemDelegate(delegate);
  connect(delegate, &BillRowDelegate::detailsClicked, this, [this](int row) { showDetails(row); });
  table_->setMouseTracking(true);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setShowGrid(false);
  table_->setAlternatingRowColors(true);
  table_->setWordWrap(false);
  table_->setFocusPolicy(Qt::NoFocus);
  QHeaderView* header = table_->horizontalHeader();
  header->setHighlightSections(false);
  header->setMinimumHeight(44);
  // Fixed widths that fit their longest text; the customer takes the rest.
  const int widths[] = {120, 0, 150, 140, 120, 140, 170, 110};
  for (int c = 0; c < BillDataSource::ColumnCount; ++c) {
    if (c == BillDataSource::Customer) continue;
    header->setSectionResizeMode(c, QHeaderView::Fixed);
    header->resizeSection(c, widths[c]);
  }
  header->setSectionResizeMode(BillDataSource::Customer, QHeaderView::Stretch);
  QFont cellFont = table_->font();
  cellFont.setPixelSize(14);
  table_->setFont(cellFont);
  table_->setStyleSheet(
      QStringLiteral("QTableView { border: 1px solid #e0e0e0; border-radius: 8px; background: white;"
                     " alternate-background-color: #f7faf7; selection-background-color: #e8f5e9;"
                     " selection-color: black; }"
                     "QHeaderView::section { background-color: %1; color: white; font-weight: 600;"
                     " font-size: 14px; border: none; padding: 0 8px; }")
          .arg(primaryColor.name()));
  column->addWidget(table_, 1);

  empty_ = text(QStringLiteral("No sales yet. Bills appear here after checkout."),
                {QColor(110, 110, 110), std::nullopt, 15}, this);
  empty_->setObjectName(QStringLiteral("emptySales"));
  empty_->setAlignment(Qt::AlignCenter);
  column->addWidget(empty_, 1);

  // Pager: first, previous, "Page n of m", next, last.
  auto* pager = new QHBoxLayout;
  pager->addStretch(1);
  first_ = pagerButton(QStringLiteral("First"), QStringLiteral("firstPage"), this);
  previous_ = pagerButton(QStringLiteral("Previous"), QStringLiteral("previousPage"), this);
  pageLabel_ = text(QString(), {std::nullopt, 500, 14}, this);
  pageLabel_->setObjectName(QStringLiteral("pageIndicator"));
  pageLabel_->setAlignment(Qt::AlignCenter);
  pageLabel_->setMinimumWidth(200);
  next_ = pagerButton(QStringLiteral("Next"), QStringLiteral("nextPage"), this);
  last_ = pagerButton(QStringLiteral("Last"), QStringLiteral("lastPage"), this);
  for (QWidget* w : {static_cast<QWidget*>(first_), static_cast<QWidget*>(previous_),
                     static_cast<QWidget*>(pageLabel_), static_cast<QWidget*>(next_),
                     static_cast<QWidget*>(last_)})
    pager->addWidget(w);
  connect(first_, &QPushButton::clicked, this, [this] { goToPage(1); });
  connect(previous_, &QPushButton::clicked, this, [this] { goToPage(source_->page() - 1); });
  connect(next_, &QPushButton::clicked, this, [this] { goToPage(source_->page() + 1); });
  connect(last_, &QPushButton::clicked, this, [this] { goToPage(source_->pageCount()); });
  column->addLayout(pager);

  exportTimer_.setSingleShot(true);
  exportTimer_.setInterval(0);
  connect(&exportTimer_, &QTimer::timeout, this, [this] { exportSlice(); });

  updatePager();
}

SalesIndex::~SalesIndex() {
  exportTimer_.stop();
  if (export_) export_->cancel();
}

void SalesIndex::goToPage(int page) {
  source_->setPage(page);
  table_->scrollToTop();
  updatePager();
}

void SalesIndex::updatePager() {
  const qint64 total = source_->totalCount();
  const int page = source_->page();
  const int pages = source_->pageCount();
  const bool none = source_->rowCount() == 0;
  table_->setVisible(!none);
  empty_->setVisible(none);
  pageLabel_->setText(QStringLiteral("Page %1 of %2").arg(grouped(page), grouped(pages)));
  if (none) {
    count_->setText(QStringLiteral("No bills"));
  } else {
    const qint64 from = static_cast<qint64>(page - 1) * BillDataSource::kPageSize + 1;
    const qint64 to = from + source_->rowCount() - 1;
    count_->setText(QStringLiteral("%1–%2 of %3 bills").arg(grouped(from), grouped(to), grouped(total)));
  }
  first_->setEnabled(page > 1);
  previous_->setEnabled(page > 1);
  next_->setEnabled(page < pages);
  last_->setEnabled(page < pages);
}

void SalesIndex::showDetails(int row) {
  const BillModel* bill = source_->bill(row);
  if (!bill) return;
  BillDetailsDialog dialog(ctx_, *bill, this);
  ctx_.dialogs().exec(dialog);
}

void SalesIndex::exportCsv() {
  if (export_) return;
  const QDate today = ctx_.clock().now().date();
  ExportRangeDialog range(QDate(today.year(), today.month(), 1), today, this);
  if (ctx_.dialogs().exec(range) != QDialog::Accepted) return;
  const QDate from = range.from();
  const QDate to = range.to();

  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty()) folder = QDir::homePath();
  const QString suggested =
      folder + QStringLiteral("/sales-%1-to-%2.csv")
                   .arg(from.toString(QStringLiteral("yyyy-MM-dd")), to.toString(QStringLiteral("yyyy-MM-dd")));
  QString path = ctx_.dialogs().saveFileName(this, QStringLiteral("Export CSV"), suggested,
                                             QStringLiteral("CSV files (*.csv)"));
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".csv");

  QString taxLabel = QStringLiteral("VAT");
  try {
    taxLabel = ctx_.data().taxConfigs().taxLabel();
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("Error reading the tax label: ") + QString::fromUtf8(e.what());
  }
  export_ = std::make_unique<SalesCsvExport>(ctx_.data().bills(), from, to, path, taxLabel);
  if (!export_->start()) {
    snack(this, QStringLiteral("Export failed: ") + export_->error(), errorColor);
    export_.reset();
    return;
  }
  exportButton_->setEnabled(false);
  progress_->setRange(0, static_cast<int>(std::min<qint64>(export_->total(), INT_MAX)));
  progress_->setValue(0);
  progressText_->setText(QStringLiteral("Exporting %1 bills").arg(grouped(export_->total())));
  progressRow_->show();
  exportTimer_.start();
}

void SalesIndex::exportSlice() {
  if (!export_) return;
  // A slice short enough that the window keeps answering while it runs.
  const bool done = export_->step(std::chrono::milliseconds(12));
  progress_->setValue(static_cast<int>(std::min<qint64>(export_->written(), INT_MAX)));
  if (done) {
    endExport(false);
  } else {
    exportTimer_.start();
  }
}

void SalesIndex::endExport(bool cancelled) {
  if (!export_) return;
  exportTimer_.stop();
  if (cancelled) {
    export_->cancel();
    snack(this, QStringLiteral("Export cancelled"));
  } else if (export_->finish()) {
    snack(this, QStringLiteral("Exported %1 bills").arg(grouped(export_->total())));
  } else {
    snack(this, QStringLiteral("Export failed: ") + export_->error(), errorColor);
  }
  export_.reset();
  progressRow_->hide();
  exportButton_->setEnabled(true);
}
