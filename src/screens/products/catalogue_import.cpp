/*
 * Turns a parsed CSV table into an import plan a slice at a time on a zero-interval timer, shows
 * the plan through ImportPreviewModel, and stores it with catalogue_csv::apply when Import is
 * pressed. ImportDialog owns the Planner, and the model only points at the planner's plan, so both
 * live as long as the dialog. The dialog moves from the reading page to the preview page once
 * planning is done, and accepts only after the asynchronous write has answered. importCatalogue
 * and exportCatalogue pick the file through the dialog seam and report with a banner.
 */
#include "screens/products/catalogue_import.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

#include "components/common/colors.h"
#include "components/common/dialogs.h"
#include "components/common/guarded.h"
#include "components/common/snack.h"
#include "components/common/text.h"
#include "components/widgets/icons.h"
#include "db/app_data.h"
#include "screens/app_context.h"

using catalogue_csv::Change;
using catalogue_csv::Plan;

namespace {
QString money(double v) { return QString::number(v, 'f', 2); }
// No tax on the product means the store's rate applies, so it is named in words; 5 becomes
// "5.00%".
QString taxText(const std::optional<double>& t) {
  return t ? QString::number(*t, 'f', 2) + QLatin1Char('%') : QStringLiteral("store rate");
}

// Rethrows to read the message; anything not derived from std::exception gives "unknown error".
QString reasonOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("unknown error");
}

// Falls back to the home folder when Qt reports no documents location, so the file dialogs always
// start in a real folder.
QString documents() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return folder.isEmpty() ? QDir::homePath() : folder;
}
}  // namespace

// The reset makes attached views drop every row and ask again; a null plan empties the model, and
// a set plan must outlive the model's use of it.
void ImportPreviewModel::setPlan(const Plan* plan) {
  beginResetModel();
  plan_ = plan;
  endResetModel();
}

// One flat list of bad rows, then added, then changed; for example 2 bad, 3 added and 1 changed
// give 6 rows.
int ImportPreviewModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !plan_) return 0;
  return int(plan_->bad.size() + plan_->added.size() + plan_->changed.size());
}

int ImportPreviewModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

// Compares each field the preview cares about and joins the differences with "; "; category and
// image only say that they differ, and equal products give an empty string.
QString ImportPreviewModel::changeText(const Change& c) {
  QStringList parts;
  const Product& a = c.before;
  const Product& b = c.after;
  if (a.name != b.name) parts << QStringLiteral("name %1 → %2").arg(a.name, b.name);
  if (a.price != b.price) parts << QStringLiteral("price %1 → %2").arg(money(a.price), money(b.price));
  if (a.costPrice != b.costPrice) parts << QStringLiteral("cost %1 → %2").arg(money(a.costPrice), money(b.costPrice));
  if (a.tax != b.tax) parts << QStringLiteral("tax %1 → %2").arg(taxText(a.tax), taxText(b.tax));
  if (a.stock != b.stock) parts << QStringLiteral("stock %1 → %2").arg(a.stock).arg(b.stock);
  if (a.minStockAlert != b.minStockAlert)
    parts << QStringLiteral("alert %1 → %2").arg(a.minStockAlert).arg(b.minStockAlert);
  if (a.weightUnit != b.weightUnit) parts << QStringLiteral("unit %1 → %2").arg(a.weightUnit, b.weightUnit);
  if (a.category != b.category) parts << QStringLiteral("category");
  if (a.imageUrl != b.imageUrl) parts << QStringLiteral("image");
  return parts.join(QStringLiteral("; "));
}

// Maps the flat row back into the three lists by subtracting each list's size in turn: with 2 bad
// and 3 added, row 4 is added[2] and row 5 is changed[0].
QVariant ImportPreviewModel::data(const QModelIndex& index, int role) const {
  if (!plan_ || !checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  std::size_t row = std::size_t(index.row());
  if (row < plan_->bad.size()) {
    const auto& b = plan_->bad[row];
    // Only rows not taken get a foreground colour, so they stand out in the error colour across
    // every column.
    if (role == Qt::ForegroundRole) return QColor(errorColor);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
      case Action: return QStringLiteral("Not taken");
      case Line: return b.line;
      case Barcode: return b.barcode;
      case Name: return b.name;
      default: return b.reason;
    }
  }
  row -= plan_->bad.size();
  if (role != Qt::DisplayRole) return {};
  if (row < plan_->added.size()) {
    const Product& p = plan_->added[row];
    switch (index.column()) {
      case Action: return QStringLiteral("Add");
      case Line: return {};
      case Barcode: return p.barcode;
      case Name: return p.name;
      default: return QStringLiteral("price %1, stock %2").arg(money(p.price)).arg(p.stock);
    }
  }
  row -= plan_->added.size();
  // A valid row left after both subtractions always falls in changed, because rowCount is the sum
  // of the three sizes.
  const Change& c = plan_->changed[row];
  switch (index.column()) {
    case Action: return QStringLiteral("Change");
    case Line: return {};
    case Barcode: return c.after.barcode;
    case Name: return c.after.name;
    default: return changeText(c);
  }
}

QVariant ImportPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case Action: return QStringLiteral("");
    case Line: return QStringLiteral("Line");
    case Barcode: return QStringLiteral("Barcode");
    case Name: return QStringLiteral("Name");
    default: return QStringLiteral("Details");
  }
}

// The planner compares the file against the products and categories stored now. The dialog opens
// on the reading page with Import off, and planning starts from the constructor.
ImportDialog::ImportDialog(AppContext& context, catalogue_csv::Table table, QWidget* parent)
    : QDialog(parent),
      context_(context),
      planner_(std::make_unique<catalogue_csv::Planner>(std::move(table), context.data().products(),
                                                        context.data().categories())) {
  setObjectName(QStringLiteral("importDialog"));
  setWindowTitle(QStringLiteral("Import Products"));
  setModal(true);
  resize(820, 560);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(14);
  column->addWidget(text(QStringLiteral("Import Products"), {.weight = 700, .size = 22}, this));
  pages_ = new QStackedWidget(this);

  auto* reading = new QWidget(pages_);
  auto* readingColumn = new QVBoxLayout(reading);
  readingColumn->addStretch(1);
  progressText_ = text(QStringLiteral("Reading the file…"), {.size = 15}, reading);
  readingColumn->addWidget(progressText_);
  progress_ = new QProgressBar(reading);
  progress_->setObjectName(QStringLiteral("importProgress"));
  // At least 1, so an empty table does not get the 0 to 0 range that Qt draws as a busy bar.
  progress_->setRange(0, int(std::max<std::size_t>(1, planner_->total())));
  progress_->setValue(0);
  readingColumn->addWidget(progress_);
  readingColumn->addStretch(1);
  pages_->addWidget(reading);

  auto* previewPage = new QWidget(pages_);
  auto* previewColumn = new QVBoxLayout(previewPage);
  previewColumn->setContentsMargins(0, 0, 0, 0);
  summary_ = text(QString(), {.size = 15}, previewPage);
  summary_->setObjectName(QStringLiteral("importSummary"));
  summary_->setWordWrap(true);
  previewColumn->addWidget(summary_);
  model_ = new ImportPreviewModel(this);
  table_ = new QTableView(previewPage);
  table_->setObjectName(QStringLiteral("importPreview"));
  table_->setModel(model_);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setColumnWidth(ImportPreviewModel::Action, 90);
  table_->setColumnWidth(ImportPreviewModel::Line, 50);
  table_->setColumnWidth(ImportPreviewModel::Barcode, 130);
  table_->setColumnWidth(ImportPreviewModel::Name, 200);
  previewColumn->addWidget(table_, 1);
  pages_->addWidget(previewPage);
  column->addWidget(pages_, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  cancel_->setAutoDefault(false);
  cancel_->setMinimumHeight(44);
  import_ = new QPushButton(QStringLiteral("Import"), this);
  import_->setObjectName(QStringLiteral("importButton"));
  import_->setAutoDefault(false);
  import_->setMinimumHeight(44);
  import_->setEnabled(false);
  import_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: "
                                        "10px; padding: 0 22px; font-size: 15px; font-weight: 600; }"
                                        "QPushButton:disabled { background: #bdbdbd; }")
                             .arg(primaryColor.name()));
  buttons->addWidget(cancel_);
  buttons->addWidget(import_);
  column->addLayout(buttons);
  // Cancel goes through the overridden reject, so it does nothing while a write is in flight.
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  connect(import_, &QPushButton::clicked, this, [this] { runImport(); });

  // The file is planned a slice at a time, so the window keeps answering
  // and Cancel stops it; nothing is stored before Import.
  planning_.setInterval(0);
  connect(&planning_, &QTimer::timeout, this, [this] { planSome(); });
  planning_.start();
}

// Stopping the timer keeps planSome from running on a closing dialog; while importing_ the call is
// ignored, so the write's callback still finds the dialog open.
void ImportDialog::reject() {
  if (importing_) return;
  planning_.stop();
  QDialog::reject();
}

// Each tick plans up to kSlice rows and updates the bar and label; 1200 rows take three ticks of
// 500, 500 and 200. When step reports done the timer stops and the preview appears.
void ImportDialog::planSome() {
  const bool done = planner_->step(kSlice);
  progress_->setValue(int(planner_->done()));
  progressText_->setText(
      QStringLiteral("Reading the file… %1 of %2 rows").arg(planner_->done()).arg(planner_->total()));
  if (!done) return;
  planning_.stop();
  planned_ = true;
  showPreview();
}

// A file error replaces the summary in the error colour and leaves the table without a plan and
// Import disabled, so nothing can be stored from that file.
void ImportDialog::showPreview() {
  const Plan& p = planner_->plan();
  pages_->setCurrentIndex(1);
  if (!p.fileError.isEmpty()) {
    summary_->setText(p.fileError);
    summary_->setStyleSheet(QStringLiteral("color: %1;").arg(errorColor.name()));
    return;
  }
  model_->setPlan(&p);
  QStringList parts;
  // Added and changed counts are always named, even at zero; unchanged rows and new categories
  // only when there are some, e.g. "40 rows read: 3 to add, 1 to change, 36 unchanged."
  parts << QStringLiteral("%1 to add").arg(p.added.size()) << QStringLiteral("%1 to change").arg(p.changed.size());
  if (p.unchanged > 0) parts << QStringLiteral("%1 unchanged").arg(p.unchanged);
  if (!p.newCategories.empty()) parts << QStringLiteral("%1 new categories").arg(p.newCategories.size());
  QString line = QStringLiteral("%1 rows read: ").arg(p.rows) + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
  if (!p.bad.empty())
    line += QStringLiteral(" %1 %2 cannot be taken and will be left out.")
                .arg(p.bad.size())
                .arg(p.bad.size() == 1 ? QStringLiteral("row") : QStringLiteral("rows"));
  summary_->setText(line);
  // A file that matches the store exactly leaves Import off.
  import_->setEnabled(p.hasWrites());
}

// The guards repeat the buttons' state, so a direct call before planning, during a write or on a
// plan with nothing to write does nothing. A throw from apply itself means no write started, so
// the dialog stays as it was.
void ImportDialog::runImport() {
  if (!planned_ || importing_ || !planner_->plan().hasWrites()) return;
  const Plan& p = planner_->plan();
  norv::Completion<> stored;
  try {
    stored = catalogue_csv::apply(p, context_.data().products(), context_.data().categories());
  } catch (const std::exception& e) {
    snack(this, QStringLiteral("Import failed, nothing was changed: ") + QString::fromUtf8(e.what()), errorColor,
          makeIcon(Icon::Error, Qt::white));
    return;
  }
  // The flag and the disabled buttons hold until the completion answers.
  importing_ = true;
  import_->setEnabled(false);
  cancel_->setEnabled(false);
  const std::size_t count = p.added.size() + p.changed.size();
  // An error re-enables both buttons for another try; success records the added plus changed count
  // for written() and accepts.
  onDone(stored, this, [this, stored, count] {
    importing_ = false;
    cancel_->setEnabled(true);
    if (const std::exception_ptr error = stored.error()) {
      const QString reason = reasonOf(error);
      qDebug().noquote() << "Error importing products:" << reason;
      snack(this, QStringLiteral("Import failed, nothing was changed: ") + reason, errorColor,
            makeIcon(Icon::Error, Qt::white));
      import_->setEnabled(true);
      return;
    }
    written_ = count;
    accept();
  });
}

// Proposes products.csv in the documents folder; an empty path means the file dialog was
// cancelled.
void exportCatalogue(AppContext& context, QWidget* parent) {
  QString path = context.dialogs().saveFileName(parent, QStringLiteral("Export Products"),
                                                documents() + QStringLiteral("/products.csv"),
                                                QStringLiteral("CSV files (*.csv)"));
  if (path.isEmpty()) return;
  // A name without an extension gets one, so "stock" becomes "stock.csv".
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".csv");
  try {
    const std::vector<Product> products = context.data().products().getAllProducts();
    const QByteArray bytes = catalogue_csv::exportCsv(products, context.data().categories().getAllCategories());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves any earlier file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
      snack(parent, QStringLiteral("Export failed: ") + file.errorString(), errorColor,
            makeIcon(Icon::Error, Qt::white));
      return;
    }
    snack(parent, QStringLiteral("Exported %1 products").arg(products.size()));
  } catch (const std::exception& e) {
    snack(parent, QStringLiteral("Export failed: ") + QString::fromUtf8(e.what()), errorColor,
          makeIcon(Icon::Error, Qt::white));
  }
}

// The whole file is read and parsed before the dialog opens; only the planning is spread over
// turns of the event loop.
void importCatalogue(AppContext& context, QWidget* parent, const std::function<void()>& onImported) {
  const QString path = context.dialogs().openFileName(parent, QStringLiteral("Import Products"), documents(),
                                                      QStringLiteral("CSV files (*.csv *.txt);;All files (*)"));
  if (path.isEmpty()) return;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    snack(parent, QStringLiteral("Import failed: ") + file.errorString(), errorColor, makeIcon(Icon::Error, Qt::white));
    return;
  }
  ImportDialog dialog(context, catalogue_csv::parse(file.readAll()), parent);
  // The parent can go away while the modal dialog runs; the QPointer then reads null and the
  // banner is skipped, while onImported still runs.
  QPointer<QWidget> banner(parent);
  // Cancel, Esc or a closed window return here with no banner and no callback.
  if (context.dialogs().exec(dialog) != QDialog::Accepted) return;
  if (banner) {
    const Plan& p = dialog.plan();
    snack(banner, QStringLiteral("Imported: %1 added, %2 changed").arg(p.added.size()).arg(p.changed.size()));
  }
  if (onImported) onImported();
}
