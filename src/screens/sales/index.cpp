/*
 * Shows one page of stored bills in a table backed by SalesTableModel, with a pager, a bill count
 * and a CSV export. The pager buttons call goToPage, which has the model load the page;
 * updatePager then refreshes the labels and button states and picks whether the table or the empty
 * message shows. A row's Details button, reported by BillRowDelegate, opens that bill's details
 * dialog. An export asks for a range and a file, then runs as a chain of short slices on a
 * zero-interval single-shot timer, updating a progress bar until endExport ends it on completion
 * or cancel. A set export_ marks an export in progress.
 */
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

namespace {

QPushButton* pagerButton(const QString& label, const QString& name, QWidget* parent) {
  auto* b = new QPushButton(label, parent);
  b->setObjectName(name);
  b->setCursor(Qt::PointingHandCursor);
  b->setMinimumWidth(84);
  return b;
}

// A fixed English locale gives comma thousands separators whatever the system locale, so 12345
// becomes "12,345".
QString grouped(qint64 n) { return QLocale(QLocale::English).toString(n); }

}  // namespace

SalesIndex::SalesIndex(AppContext& context, QWidget* parent) : QWidget(parent), ctx_(context) {
  setObjectName(QStringLiteral("salesIndex"));
  // The model loads page 1 in its own constructor, and the table and pager below are built around
  // it.
  source_ = new SalesTableModel(ctx_.data().bills(), this);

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
  // Cancel goes through endExport(true), the same ending path as a finished export, so the button
  // and the progress row are restored either way.
  connect(cancel, &QPushButton::clicked, this, [this] { endExport(true); });
  prow->addWidget(progressText_);
  prow->addWidget(progress_);
  prow->addWidget(cancel);
  // Hidden until exportCsv starts an export; endExport hides it again.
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
  // The row is an index within the current page, which showDetails passes straight to the model.
  connect(delegate, &BillRowDelegate::detailsClicked, this, [this](int row) { showDetails(row); });
  table_->setMouseTracking(true);
  table_->verticalHeader()->hide();
  // Fixed row height taken from the delegate's own constant, so painting and layout agree.
  table_->verticalHeader()->setDefaultSectionSize(BillRowDelegate::kRowHeight);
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
  for (int c = 0; c < SalesTableModel::ColumnCount; ++c) {
    if (c == SalesTableModel::Customer) continue;
    header->setSectionResizeMode(c, QHeaderView::Fixed);
    header->resizeSection(c, widths[c]);
  }
  header->setSectionResizeMode(SalesTableModel::Customer, QHeaderView::Stretch);
  QFont cellFont = table_->font();
  cellFont.setPixelSize(14);
  table_->setFont(cellFont);
  // %1 is filled with the primary colour, so the header background follows the app's palette.
  table_->setStyleSheet(QStringLiteral("QTableView { border: 1px solid #e0e0e0; border-radius: 8px; background: white;"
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
  // The table and empty_ share the stretch space; updatePager shows only one of them at a time.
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
  for (QWidget* w : {static_cast<QWidget*>(first_), static_cast<QWidget*>(previous_), static_cast<QWidget*>(pageLabel_),
                     static_cast<QWidget*>(next_), static_cast<QWidget*>(last_)})
    pager->addWidget(w);
  connect(first_, &QPushButton::clicked, this, [this] { goToPage(1); });
  // No bounds check is needed here: setPage clamps to 1..pageCount, and updatePager disables
  // Previous and Next at the ends.
  connect(previous_, &QPushButton::clicked, this, [this] { goToPage(source_->page() - 1); });
  connect(next_, &QPushButton::clicked, this, [this] { goToPage(source_->page() + 1); });
  connect(last_, &QPushButton::clicked, this, [this] { goToPage(source_->pageCount()); });
  column->addLayout(pager);

  exportTimer_.setSingleShot(true);
  // With zero interval and single shot, each slice runs once pending events are handled, and
  // exportSlice restarts the timer itself, so slices never overlap or queue up.
  exportTimer_.setInterval(0);
  connect(&exportTimer_, &QTimer::timeout, this, [this] { exportSlice(); });

  updatePager();
}

SalesIndex::~SalesIndex() {
  // The timer is stopped first so no slice fires while the screen is being torn down; an export
  // still running is then cancelled.
  exportTimer_.stop();
  if (export_) export_->cancel();
}

// setPage clamps out-of-range pages, so every pager button lands on a valid page; the view then
// scrolls back to the top of the new rows.
void SalesIndex::goToPage(int page) {
  source_->setPage(page);
  table_->scrollToTop();
  updatePager();
}

void SalesIndex::updatePager() {
  const qint64 total = source_->totalCount();
  const int page = source_->page();
  const int pages = source_->pageCount();
  // With no rows the table gives way to the empty message; the page label still reads "Page 1 of
  // 1", since pageCount is never below 1.
  const bool none = source_->rowCount() == 0;
  table_->setVisible(!none);
  empty_->setVisible(none);
  pageLabel_->setText(QStringLiteral("Page %1 of %2").arg(grouped(page), grouped(pages)));
  if (none) {
    count_->setText(QStringLiteral("No bills"));
  } else {
    // Positions of the first and last bill shown, counted across pages: if kPageSize is 50, page 3
    // with 20 rows gives "101–120". The page is widened to qint64 before the multiply.
    const qint64 from = static_cast<qint64>(page - 1) * SalesTableModel::kPageSize + 1;
    const qint64 to = from + source_->rowCount() - 1;
    count_->setText(QStringLiteral("%1–%2 of %3 bills").arg(grouped(from), grouped(to), grouped(total)));
  }
  // With a single page, all four pager buttons are disabled.
  first_->setEnabled(page > 1);
  previous_->setEnabled(page > 1);
  next_->setEnabled(page < pages);
  last_->setEnabled(page < pages);
}

void SalesIndex::showDetails(int row) {
  // Null when the row is outside the current page; nothing opens then.
  const BillModel* bill = source_->bill(row);
  if (!bill) return;
  BillDetailsDialog dialog(ctx_, *bill, this);
  ctx_.dialogs().exec(dialog);
}

void SalesIndex::exportCsv() {
  // Only one export runs at a time; a call while one is running returns at once.
  if (export_) return;
  const QDate today = ctx_.clock().now().date();
  // The default range runs from the first day of the current month to today, by the app's clock.
  ExportRangeDialog range(QDate(today.year(), today.month(), 1), today, this);
  if (ctx_.dialogs().exec(range) != QDialog::Accepted) return;
  const QDate from = range.from();
  const QDate to = range.to();

  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Falls back to the home folder when no Documents location is known.
  if (folder.isEmpty()) folder = QDir::homePath();
  const QString suggested =
      folder + QStringLiteral("/sales-%1-to-%2.csv")
                   .arg(from.toString(QStringLiteral("yyyy-MM-dd")), to.toString(QStringLiteral("yyyy-MM-dd")));
  QString path =
      ctx_.dialogs().saveFileName(this, QStringLiteral("Export CSV"), suggested, QStringLiteral("CSV files (*.csv)"));
  if (path.isEmpty()) return;
  // A name typed without any suffix gets ".csv"; a name with another suffix is kept as typed.
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".csv");

  // The "VAT" default stays if reading the tax settings throws; the error is only logged.
  QString taxLabel = QStringLiteral("VAT");
  try {
    taxLabel = ctx_.data().taxConfigs().taxLabel();
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("Error reading the tax label: ") + QString::fromUtf8(e.what());
  }
  export_ = std::make_unique<SalesCsvExport>(ctx_.data().bills(), from, to, path, taxLabel);
  // A failed start shows the export's error and clears export_, so another export can be tried.
  if (!export_->start()) {
    snack(this, QStringLiteral("Export failed: ") + export_->error(), errorColor);
    export_.reset();
    return;
  }
  exportButton_->setEnabled(false);
  // QProgressBar works in int, so counts above INT_MAX are capped; exportSlice caps written() the
  // same way.
  progress_->setRange(0, static_cast<int>(std::min<qint64>(export_->total(), INT_MAX)));
  progress_->setValue(0);
  progressText_->setText(QStringLiteral("Exporting %1 bills").arg(grouped(export_->total())));
  progressRow_->show();
  exportTimer_.start();
}

void SalesIndex::exportSlice() {
  // Guards against a timeout arriving after endExport has already cleared the export.
  if (!export_) return;
  // A slice short enough that the window keeps answering while it runs.
  const bool done = export_->step(std::chrono::milliseconds(12));
  // The bar is updated after every slice, whether or not it was the last.
  progress_->setValue(static_cast<int>(std::min<qint64>(export_->written(), INT_MAX)));
  if (done) {
    endExport(false);
  } else {
    exportTimer_.start();
  }
}

void SalesIndex::endExport(bool cancelled) {
  // Returns at once when no export is running, so a late Cancel click or a second call does
  // nothing.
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
  // Clearing export_ ends the state that exporting() and the guard in exportCsv check.
  export_.reset();
  progressRow_->hide();
  exportButton_->setEnabled(true);
}
