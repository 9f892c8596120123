/*
 * Builds the print page: paper size and the cash drawer switch are stored as soon as they change,
 * "Test print" and "Open drawer" send through the page's PrinterService and show the outcome in a
 * status line, and "Scan Printers" toggles a search whose results replace PrinterListModel's rows,
 * painted by PrinterRowDelegate. A tap on a row stores that printer as the default; the tick
 * follows the stored default through a listener on the main box, and the printers section is
 * hidden while the list is empty.
 */
#include "screens/settings/print_settings.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "components/common/colors.h"
#include "components/common/form_item.h"
#include "components/common/guarded.h"
#include "components/common/snack.h"
#include "components/common/text.h"
#include "components/properties/button.h"
#include "components/widgets/icons.h"
#include "components/widgets/switch.h"
#include "configs/setting_keys.h"
#include "receipt/escpos.h"
#include "db/app_data.h"
#include "screens/app_context.h"
#include "screens/settings/save_feedback.h"
#include "services/bluetooth.h"
#include "services/checkout_print.h"
#include "services/thermal_print.h"

namespace {
const QColor kTickGreen(46, 125, 50);

// Rethrows the stored error only to read its message; anything not derived from std::exception
// becomes "unknown error".
QString reasonOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}
}  // namespace

// A flat list: rows exist only under the invalid root index, so views never see children.
int PrinterListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(printers_.size()); }

QVariant PrinterListModel::data(const QModelIndex& index, int role) const {
  // Rejects invalid indexes, out-of-range rows and any child index, returning an empty QVariant.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const PrinterDevice& p = printers_[index.row()];
  switch (role) {
    case Qt::DisplayRole: return displayName(p);
    case DefaultRole: return isDefault(index.row());
    case AddressRole: return p.address.value_or(QString());
    default: return {};
  }
}

// A device with no name, or an empty one, is shown as "Unknown Printer".
QString PrinterListModel::displayName(const PrinterDevice& p) {
  return p.name && !p.name->isEmpty() ? *p.name : QStringLiteral("Unknown Printer");
}

void PrinterListModel::setPrinters(const QList<PrinterDevice>& printers) {
  // A full reset rather than row inserts; the page listens for modelReset to show or hide the
  // printers section.
  beginResetModel();
  printers_ = printers;
  endResetModel();
}

// Ticked only when both address and name are present and equal the stored default; the same
// address under another name is not ticked.
bool PrinterListModel::isDefault(int row) const {
  if (!default_ || row < 0 || row >= printers_.size()) return false;
  const PrinterDevice& p = printers_[row];
  return p.address && p.name && *p.address == default_->address && *p.name == default_->name;
}

void PrinterListModel::setDefault(const std::optional<DefaultPrinter>& printer) {
  default_ = printer;
  // Only the tick can change, so every row is signalled for DefaultRole alone; an empty list is
  // skipped because index(-1) would be invalid.
  if (!printers_.isEmpty()) Q_EMIT dataChanged(index(0), index(int(printers_.size()) - 1), {DefaultRole});
}

void PrinterRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  // Shrinking 2px at top and bottom leaves a 4px gap between the 56px rows.
  const QRectF r = QRectF(option.rect).adjusted(0, 2, 0, -2);
  QColor back = (option.state & QStyle::State_MouseOver) ? QColor(59, 105, 57, 22) : QColor(245, 245, 245);
  p->setPen(Qt::NoPen);
  p->setBrush(back);
  p->drawRoundedRect(r, 10, 10);
  paintIcon(*p, Icon::Printer, QRectF(r.left() + 14, r.center().y() - 12, 24, 24), QColor(73, 69, 79));
  QFont f = option.font;
  f.setPixelSize(15);
  p->setFont(f);
  p->setPen(QColor(29, 27, 32));
  // Text is inset 52px on each side: left clears the printer icon at 14px, right leaves room for
  // the tick drawn 40px from the right edge.
  p->drawText(r.adjusted(52, 0, -52, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
  if (index.data(PrinterListModel::DefaultRole).toBool())
    paintIcon(*p, Icon::Check, QRectF(r.right() - 40, r.center().y() - 12, 24, 24), kTickGreen);
  p->restore();
}

QSize PrinterRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return QSize(300, 56); }

PrintSettings::PrintSettings(AppContext& context, QWidget* parent)
    : QWidget(parent), context_(context), service_(new PrinterService(&context.printers(), this)) {
  setObjectName(QStringLiteral("printSettings"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(text(QStringLiteral("Print Settings"), {.weight = 700, .size = 25}, this));
  column->addWidget(br(20, this));
  column->addWidget(text(settings::keys::paperSize.labelText(), {.weight = 500, .size = 16}, this));
  column->addWidget(br(10, this));
  const QString paper =
      readSetting(settings::keys::paperSize, [&] { return context.data().printConfigs().paperSize(); });
  paper_ = new ToggleRow({QStringLiteral("58mm"), QStringLiteral("80mm")},
                         {QStringLiteral("58mm"), QStringLiteral("80mm")}, paper, this);
  paper_->setObjectName(settings::keys::paperSize.name());
  // Each choice is stored at once through choosePaper; there is no Save button on this page.
  connect(paper_, &ToggleRow::chosen, this, [this](const QString& size) { choosePaper(size); });
  column->addWidget(paper_);
  column->addWidget(br(10, this));

  const bool drawerOn =
      readSetting(settings::keys::openCashDrawer, [&] { return context.data().printConfigs().openCashDrawer(); });
  drawer_ = settingSwitch(settings::keys::openCashDrawer, drawerOn, this);
  // Every toggle writes straight away through setOpenDrawer.
  connect(drawer_, &QAbstractButton::toggled, this, [this](bool on) { setOpenDrawer(on); });
  column->addWidget(formRow(drawer_, settings::keys::openCashDrawer.labelText(), this));
  column->addWidget(br(10, this));

  auto* tries = new QHBoxLayout;
  testPrint_ = new QPushButton(makeIcon(Icon::Printer, primaryColor, 18), QStringLiteral("Test print"), this);
  testPrint_->setObjectName(QStringLiteral("testPrint"));
  connect(testPrint_, &QPushButton::clicked, this, [this] { testPrint(); });
  openDrawer_ = new QPushButton(QStringLiteral("Open drawer"), this);
  openDrawer_->setObjectName(QStringLiteral("openDrawer"));
  connect(openDrawer_, &QPushButton::clicked, this, [this] { openDrawer(); });
  status_ = text(QString(), {std::nullopt, std::nullopt, 13}, this);
  status_->setObjectName(QStringLiteral("printStatus"));
  status_->setWordWrap(true);
  tries->addWidget(testPrint_);
  tries->addWidget(openDrawer_);
  tries->addWidget(status_, 1);
  column->addLayout(tries);
  column->addWidget(br(20, this));

  scan_ = new QPushButton(QStringLiteral("Scan Printers"), this);
  scan_->setObjectName(QStringLiteral("scanButton"));
  scan_->setCursor(Qt::PointingHandCursor);
  scan_->setFixedHeight(44);
  scan_->setMinimumWidth(160);
  scan_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; %2 font-size: 15px;"
                                      " font-weight: 600; padding: 0 18px; }")
                           .arg(primaryColor.name(), radiusButtonShape().styleSheet()));
  connect(scan_, &QPushButton::clicked, this, [this] { toggleScan(); });
  column->addWidget(scan_, 0, Qt::AlignLeft);
  // Without Bluetooth in the build, a note under the scan button tells the owner; the scan then
  // covers spooler printers only.
  if (!BluetoothSearch::inBuild()) {
    column->addWidget(br(8, this));
    bluetoothNote_ = text(QString::fromLatin1(kBluetoothNotInBuild), {std::nullopt, std::nullopt, 13}, this);
    bluetoothNote_->setObjectName(QStringLiteral("bluetoothNote"));
    column->addWidget(bluetoothNote_);
  }
  column->addWidget(br(20, this));

  section_ = new QWidget(this);
  section_->setObjectName(QStringLiteral("printersSection"));
  auto* sectionColumn = new QVBoxLayout(section_);
  sectionColumn->setContentsMargins(0, 0, 0, 0);
  sectionColumn->setSpacing(10);
  sectionColumn->addWidget(text(QStringLiteral("Printers"), {.weight = 600, .size = 18}, section_));
  model_ = new PrinterListModel(this);
  list_ = new QListView(section_);
  list_->setObjectName(QStringLiteral("printerList"));
  list_->setModel(model_);
  list_->setItemDelegate(new PrinterRowDelegate(list_));
  list_->setFrameShape(QFrame::NoFrame);
  // No selection: a tap goes through the clicked handler to choose, and the green tick, not a
  // highlight, marks the default.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Mouse tracking lets the delegate see State_MouseOver and draw the hover tint.
  list_->setMouseTracking(true);
  list_->setCursor(Qt::PointingHandCursor);
  list_->setMaximumWidth(560);
  list_->viewport()->setAutoFillBackground(false);
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& i) {
    if (i.isValid()) choose(i.row());
  });
  sectionColumn->addWidget(list_, 1);
  column->addWidget(section_, 1);
  column->addStretch(0);

  // Visibility follows every reset; the first call hides the empty section before any scan.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { showSection(); });
  showSection();

  // The tick follows the stored default printer, whoever changes it.
  try {
    // When subscribing fails the error is only logged; the page still shows the default read once
    // below.
    onChanged(context.data().boxes().main->listenable({norv::Key(PrintDB::kDefaultPrinterKey)}), this,
              [this] { refreshDefault(); });
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error following the default printer:" << e.what();
  }
  refreshDefault();
}

// Stops any running scan so its callback, which uses the model, is not called after the page is
// gone.
PrintSettings::~PrintSettings() {
  scanning_ = false;
  service_->stopScan();
}

void PrintSettings::showSection() { section_->setVisible(model_->rowCount() > 0); }

// A read failure is logged and clears the tick rather than leaving a stale one.
void PrintSettings::refreshDefault() {
  try {
    model_->setDefault(context_.data().print().getDefaultPrinter());
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error reading the default printer:" << e.what();
    model_->setDefault(std::nullopt);
  }
}

// A throw while starting the write is reported at once; otherwise, once the write completes, only
// a failure is reported and a success stays silent.
void PrintSettings::choosePaper(const QString& size) {
  norv::Completion<settings::SaveResult> saved;
  try {
    saved = context_.data().printConfigs().updatePaperSize(size);
  } catch (const std::exception& e) {
    reportNotSaved(this, {settings::keys::paperSize.labelText()}, QString::fromUtf8(e.what()));
    return;
  }
  onDone(saved, this, [this, saved] {
    QString reason;
    bool ok = false;
    try {
      // wait() runs after onDone signals completion, and it may throw; that message becomes the
      // reason.
      const settings::SaveResult r = saved.wait();
      ok = r.ok();
      reason = r.writeError;
    } catch (const std::exception& e) {
      reason = QString::fromUtf8(e.what());
    }
    if (!ok) reportNotSaved(this, {settings::keys::paperSize.labelText()}, reason);
  });
}

// Writes directly with no pending result to watch, so only a throw from the call is reported.
void PrintSettings::setOpenDrawer(bool on) {
  try {
    context_.data().printConfigs().openCashDrawer(on);
  } catch (const std::exception& e) {
    reportNotSaved(this, {QStringLiteral("Open cash drawer")}, QString::fromUtf8(e.what()));
  }
}

// Success shows the given text in green; failure shows "Not printed: " and the reason in the error
// colour.
void PrintSettings::showOutcome(const PrintResult& result, const QString& sent) {
  if (result.ok) {
    status_->setStyleSheet(QStringLiteral("color: %1;").arg(kTickGreen.name()));
    status_->setText(sent);
  } else {
    status_->setStyleSheet(QStringLiteral("color: %1;").arg(errorColor.name()));
    status_->setText(QStringLiteral("Not printed: ") + result.error);
  }
}

void PrintSettings::testPrint() {
  Receipt receipt;
  try {
    // The receipt is built from the stored data and the clock's current time; a failure here is
    // shown as a print failure without sending anything.
    receipt = testReceipt(context_.data(), context_.clock().now());
  } catch (const std::exception& e) {
    showOutcome(PrintResult::failure(QString::fromUtf8(e.what())), QString());
    return;
  }
  status_->setStyleSheet(QString());
  status_->setText(QStringLiteral("Printing…"));
  // The print finishes later, so the callback checks that the page still exists before touching
  // the status line.
  QPointer<PrintSettings> self(this);
  ::printReceipt(receipt, context_.data().print(), *service_, [self](const PrintResult& r) {
    if (self) self->showOutcome(r, QStringLiteral("Test receipt sent to the printer"));
  });
}

void PrintSettings::openDrawer() {
  status_->setStyleSheet(QString());
  status_->setText(QStringLiteral("Opening the drawer…"));
  QPointer<PrintSettings> self(this);
  // Sends the drawer pulse bytes to the stored default printer and reports through the same status
  // line.
  printOnDefault(escpos::Generator().drawerPulse(), context_.data().print(), *service_, [self](const PrintResult& r) {
    if (self) self->showOutcome(r, QStringLiteral("Drawer pulse sent"));
  });
}

// One button both starts and stops; scanning_ tells which, and the button text follows it.
void PrintSettings::toggleScan() {
  if (scanning_) {
    service_->stopScan();
    scanning_ = false;
    scan_->setText(QStringLiteral("Scan Printers"));
    return;
  }
  scanning_ = true;
  scan_->setText(QStringLiteral("Stop Scanning"));
  qDebug().noquote() << "Scanning for printers";
  // The spooler's printers, and Bluetooth LE ones where the build can reach them.
  ConnectionKinds kinds = ConnectionKinds::of({ConnectionKind::Usb});
  kinds.bluetoothLe = BluetoothSearch::inBuild();
  const QString error =
      service_->startScan([this](const QList<PrinterDevice>& list) { model_->setPrinters(list); }, kinds);
  // A non-empty error means the search did not start: the owner is told, the scan is stopped and
  // the button is reset so the next press starts again.
  if (!error.isEmpty()) {
    snack(this, QStringLiteral("Printer search failed: ") + error, errorColor, makeIcon(Icon::Error, Qt::white));
    service_->stopScan();
    scanning_ = false;
    scan_->setText(QStringLiteral("Scan Printers"));
  }
}

// Rows outside the model are ignored.
void PrintSettings::choose(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  // Copied so a scan result arriving meanwhile cannot change the device being saved.
  const PrinterDevice p = model_->printers()[row];
  // A device without a name or address cannot be matched as the default later, so it is refused.
  if (!p.name || !p.address || p.name->isEmpty() || p.address->isEmpty()) {
    snack(this, QStringLiteral("Unknown printer"), errorColor, makeIcon(Icon::Error, Qt::white));
    return;
  }
  norv::Completion<> saved;
  try {
    // The connection kind is stored as text next to name and address.
    saved = context_.data().print().saveDefaultPrinter(*p.name, connectionTypeText(p.kind), *p.address);
  } catch (const std::exception& e) {
    snack(this, QStringLiteral("Printer not saved: ") + QString::fromUtf8(e.what()), errorColor,
          makeIcon(Icon::Error, Qt::white));
    return;
  }
  refreshDefault();  // the tick moves at once
  onDone(saved, this, [this, saved] {
    // On failure the tick is read again, a snack gives the reason and no success message follows.
    if (const std::exception_ptr error = saved.error()) {
      refreshDefault();  // the failed write was rolled back
      snack(this, QStringLiteral("Printer not saved: ") + reasonOf(error), errorColor,
            makeIcon(Icon::Error, Qt::white));
      return;
    }
    snack(this, QStringLiteral("Printer saved"), kTickGreen, makeIcon(Icon::CheckCircle, Qt::white));
  });
}
