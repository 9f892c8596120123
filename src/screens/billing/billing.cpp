#include "screens/billing/billing.h"

#include <QDebug>
#include <QHideEvent>
#include <QShowEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <memory>

#include "calculations/bill_calculation.h"
#include "components/common/colors.h"
#include "components/common/dialogs.h"
#include "components/common/guarded.h"
#include "components/common/snack.h"
#include "db/app_data.h"
#include "screens/app_context.h"
#include "screens/billing/barcode_listener.h"
#include "screens/billing/bill_items.h"
#include "screens/billing/comps/customer.h"
#include "screens/billing/comps/summary.h"
#include "screens/billing/dataselect/customer_select.h"
#include "screens/billing/dataselect/select_product.h"
#include "screens/billing/dialogs/checkout.h"
#include "screens/billing/dialogs/line_price.h"
#include "screens/billing/dialogs/update_quantity.h"
#include "screens/billing/products.h"
#include "services/thermal_print.h"

namespace {
const QString kProductNotFound = QStringLiteral("Product not found");

QString reasonOf(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return QString::fromUtf8(x.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

QFrame* card(QWidget* parent) {
  auto* f = new QFrame(parent);
  f->setObjectName(QStringLiteral("card"));
  f->setStyleSheet(QStringLiteral("#card { background: white; border-radius: 12px; }"));
  return f;
}

// The lines still to sell once `sold` is stored: whatever was added to the
// till while the checkout dialog was open (a scan above the dialog) stays.
std::vector<BillItemModel> remainderAfterSale(const std::vector<BillItemModel>& current,
                                              const std::vector<BillItemModel>& sold) {
  std::map<QString, double> soldQuantity;
  for (const auto& line : sold) soldQuantity[line.productId] += line.quantity;
  std::vector<BillItemModel> left;
  for (const auto& line : current) {
    const auto it = soldQuantity.find(line.productId);
    if (it == soldQuantity.end()) {
      left.push_back(line);
    } else if (line.quantity > it->second) {
      left.push_back(line.copyWith(line.price, line.quantity - it->second, line.tax));
    }
  }
  return left;
}

// The lines of a sale that was not stored, put back in front of whatever the
// till holds now; a product on both keeps one line with both quantities.
std::vector<BillItemModel> restoreLines(const std::vector<BillItemModel>& sold,
                                        const std::vector<BillItemModel>& current) {
  std::vector<BillItemModel> out = sold;
  for (const auto& line : current) {
    auto same =
        std::find_if(out.begin(), out.end(), [&](const BillItemModel& o) { return o.productId == line.productId; });
    if (same == out.end()) out.push_back(line);
    else *same = same->copyWith(same->price, same->quantity + line.quantity, same->tax);
  }
  return out;
}
}  // namespace

Billing::Billing(AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("billing"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(244, 246, 244));
  setPalette(pal);

  items_ = new BillItems([this](const BillItemModel& line) { openQuantityDialog(line); },
                         [this](const QString& id) { removeLine(id); }, this);
  try {
    items_->setCurrency(context.data().storeConfigs().storeCurrency());
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error reading the store currency: " << e.what();
  }
  try {
    PriceDiscountConfigs& pricing = context.data().priceDiscountConfigs();
    allowPriceChange_ = pricing.allowManualPriceChange();
    allowLineDiscount_ = pricing.enableProductLevelDiscounts();
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error reading the pricing settings: " << e.what();
  }
  if (allowPriceChange_ || allowLineDiscount_) {
    items_->setEditPrice([this](const BillItemModel& line) { openLinePriceDialog(line); });
  }
  customer_ = new BillCustomer(
      context, [this] { openCustomerSearch(); }, this);
  summary_ = new BillingSummary(
      context, [this] { openCheckout(); }, [this] { askToClearBill(); }, this);
  products_ = new BillingProducts(
      context, [this](const Product& p) { addToBill(p); }, [this] { openProductSearch(); }, this);
  listener_ = new BarcodeListener(
      context.clock(), kScanBufferMs, [this](const QString& code) { scanned(code); }, this);
  printer_ = new PrinterService(&context.printers(), this);

  auto* tableCard = card(this);
  auto* tableLayout = new QVBoxLayout(tableCard);
  tableLayout->setContentsMargins(0, 0, 0, 0);
  tableLayout->addWidget(items_);

  auto* customerCard = card(this);
  auto* customerLayout = new QVBoxLayout(customerCard);
  customerLayout->setContentsMargins(0, 0, 0, 0);
  customerLayout->addWidget(customer_);
  auto* summaryCard = card(this);
  auto* summaryLayout = new QVBoxLayout(summaryCard);
  summaryLayout->setContentsMargins(0, 0, 0, 0);
  summaryLayout->addWidget(summary_);

  auto* below = new QHBoxLayout();
  below->setSpacing(12);
  below->addWidget(customerCard, 1);
  below->addWidget(summaryCard, 1);

  auto* billColumn = new QVBoxLayout();
  billColumn->setSpacing(12);
  billColumn->addWidget(tableCard, 1);
  billColumn->addLayout(below, 0);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(12);
  row->addLayout(billColumn, 4);
  row->addWidget(products_, 1);

  auto shortcut = [this](Qt::Key key, auto fn) {
    auto* s = new QShortcut(QKeySequence(key), this);
    s->setContext(Qt::WindowShortcut);
    connect(s, &QShortcut::activated, this, fn);
  };
  shortcut(Qt::Key_F3, [this] { openProductSearch(); });
  shortcut(Qt::Key_F4, [this] { openCustomerSearch(); });
  shortcut(Qt::Key_F12, [this] { openCheckout(); });

  // The bill left open when the section was last shown or the program last
  // ended. One that cannot be read is left where it is and not shown: the
  // till starts empty, and the first line added replaces it.
  try {
    showLines(context.data().openBill().getOpenBill());
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error loading the open bill: " << e.what();
  }
}

Billing::~Billing() { listener_->stop(); }

void Billing::showEvent(QShowEvent* event) {
  listener_->start();
  QWidget::showEvent(event);
}

void Billing::hideEvent(QHideEvent* event) {
  // Hidden for good (another section), not just a minimised window.
  if (!event->spontaneous()) listener_->stop();
  QWidget::hideEvent(event);
}

void Billing::showLines(std::vector<BillItemModel> lines) {
  lines_ = std::move(lines);
  items_->setLines(lines_);
  summary_->setLines(lines_);
  if (checkout_) checkout_->setLines(lines_);
}

TaxTerms Billing::taxTerms() const {
  try {
    return context_.data().taxConfigs().terms();
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error reading the tax settings: " << e.what();
    return {};
  }
}

void Billing::setLines(std::vector<BillItemModel> lines) {
  showLines(std::move(lines));
  // Not waited for: the next read sees the new bill at once, and a failed
  // write leaves the till as it is on the screen.
  try {
    const norv::Completion<> written = context_.data().openBill().saveOpenBill(lines_);
    onDone(written, this, [written] {
      if (written.error()) qDebug().noquote() << "Error saving the open bill: " + reasonOf(written.error());
    });
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error saving the open bill: " << e.what();
  }
}

void Billing::addToBill(const Product& product) {
  // Usage counts rise with the sale (SaleDB), not here: a line cleared
  // before checkout sold nothing.
  setLines(calculateBill(lines_, product, taxTerms(), BillChange{.isIncrement = true}));
}

void Billing::setLineQuantity(const QString& productId, double quantity) {
  std::optional<Product> product;
  try {
    product = context_.data().products().getProduct(productId);
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error loading the product: " << e.what();
  }
  if (!product) {
    snack(this, kProductNotFound, errorColor);
    return;
  }
  setLines(calculateBill(lines_, *product, taxTerms(), BillChange{.isIncrement = false, .quantity = quantity}));
}

void Billing::removeLine(const QString& lineId) {
  std::vector<BillItemModel> kept;
  kept.reserve(lines_.size());
  for (const auto& line : lines_)
    if (line.id != lineId) kept.push_back(line);
  setLines(std::move(kept));
}

void Billing::clearBill() { setLines({}); }

void Billing::askToClearBill() {
  if (lines_.empty()) return;
  const auto answer = context_.dialogs().message(this, QMessageBox::Question, QStringLiteral("Clear Bill"),
                                                 QStringLiteral("Remove every line from this bill?"),
                                                 QMessageBox::Yes | QMessageBox::No);
  if (answer == QMessageBox::Yes) clearBill();
}

void Billing::scanned(const QString& code) {
  // Enter with nothing pending (in the quantity dialog, say) is no scan.
  if (code.isEmpty()) return;
  qDebug().noquote() << "Scanned: " + code;
  std::optional<Product> product;
  try {
    product = context_.data().products().findByBarcode(code);
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error finding the barcode: " << e.what();
  }
  if (product) return addToBill(*product);
  // A code stored as a product's barcode is that product even where it looks
  // like a scale label; only codes no product has are read as labels.
  const scalelabel::Read label = scalelabel::read(code, context_.data().scaleLabelConfigs().format());
  if (label.outcome == scalelabel::Read::Outcome::badCheckDigit) {
    snack(this, QStringLiteral("Scale label not read: the check digit does not match"), errorColor);
    return;
  }
  if (label.outcome == scalelabel::Read::Outcome::label) return addWeighed(label.label);
  snack(this, kProductNotFound, errorColor);
}

void Billing::addWeighed(const scalelabel::Label& label) {
  // The product whose barcode is the item code as printed, or as a number
  // (PLU 00123 is product 123).
  std::optional<Product> product;
  try {
    product = context_.data().products().findByBarcode(label.itemCode);
    QString number = label.itemCode;
    while (!product && number.size() > 1 && number.startsWith(QLatin1Char('0'))) {
      number.remove(0, 1);
      product = context_.data().products().findByBarcode(number);
    }
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error finding the barcode: " << e.what();
  }
  if (!product) {
    snack(this, kProductNotFound, errorColor);
    return;
  }
  double quantity = label.value;
  if (label.kind == scalelabel::Kind::price) {
    if (!(product->price > 0)) {
      snack(this, QStringLiteral("Scale label not read: ") + product->name + QStringLiteral(" has no price"),
            errorColor);
      return;
    }
    // The quantity that gives the printed price at the product's price, to
    // the milligram's thousandth so that it prices back to the same fils.
    quantity = std::round(label.value / product->price * 1e6) / 1e6;
  }
  if (!(quantity > 0)) {
    snack(this, QStringLiteral("Scale label not read: it weighs nothing"), errorColor);
    return;
  }
  // The bill holds one line per product: a second label adds to it.
  for (const auto& line : lines_)
    if (line.productId == product->id) quantity += line.quantity;
  setLines(calculateBill(lines_, *product, taxTerms(), BillChange{.isIncrement = false, .quantity = quantity}));
}

void Billing::openCheckout() {
  if (lines_.empty()) return;
  checkout(
      context_, this, lines_, [this](const SavedSale& sale) { saleSaved(sale); },
      [this](CheckoutWidget* widget) { checkout_ = widget; });
}

void Billing::openProductSearch() {
  QPointer<BarcodeListener> listener(listener_);
  searchProduct(
      context_, this,
      [this](const Product& p, const std::function<void()>& close) {
        addToBill(p);
        close();
      },
      [listener] { return listener && listener->scanInProgress(); });
}

void Billing::openCustomerSearch() {
  QPointer<BarcodeListener> listener(listener_);
  selectCustomer(
      context_, this,
      [this](const CustomerModel& c, const std::function<void()>& close) {
        try {
          context_.data().customers().setCurrentCustomer(c.id);
        } catch (const std::exception& e) {
          snack(this, QStringLiteral("Customer not selected: ") + QString::fromUtf8(e.what()), errorColor);
        }
        close();
      },
      [listener] { return listener && listener->scanInProgress(); });
}

void Billing::openQuantityDialog(const BillItemModel& line) {
  const QString productId = line.productId;
  QPointer<Billing> self(this);
  showUpdateQuantityDialog(
      context_, this,
      [self, productId](double quantity) {
        if (self) self->setLineQuantity(productId, quantity);
      },
      line.unit, line.quantity);
}

void Billing::openLinePriceDialog(const BillItemModel& line) {
  const QString lineId = line.id;
  QPointer<Billing> self(this);
  showLinePriceDialog(context_, this, line, allowPriceChange_, allowLineDiscount_,
                      [self, lineId](const LinePriceChange& change) {
                        if (self) self->changeLinePrice(lineId, change);
                      });
}

void Billing::changeLinePrice(const QString& lineId, const LinePriceChange& change) {
  const QString method = taxTerms().effectiveMethod();
  std::vector<BillItemModel> lines = lines_;
  if (change.unitPrice && allowPriceChange_) lines = setLinePrice(lines, lineId, *change.unitPrice, method);
  if (change.discount && allowLineDiscount_) lines = setLineDiscount(lines, lineId, *change.discount, method);
  setLines(std::move(lines));
}

void Billing::saleSaved(const SavedSale& sale) {
  setLines(priceBill(remainderAfterSale(lines_, sale.bill.items), taxTerms().effectiveMethod()).lines);
  if (sale.print) {
    // After the dialog has closed.
    QMetaObject::invokeMethod(
        this, [this, sale] { print(sale); }, Qt::QueuedConnection);
  }
  // A sale is never lost silently: when any of its writes fails the store
  // undoes it and the sale comes back to the till. The banner still shows
  // when the till has gone meanwhile.
  QPointer<Billing> self(this);
  QPointer<QWidget> window(this->window());
  QObject* owner = window ? static_cast<QObject*>(window.data()) : static_cast<QObject*>(this);
  onDone(sale.done, owner, [self, window, sale] {
    if (!sale.done.error()) return;
    const QString reason = reasonOf(sale.done.error());
    if (self) {
      self->saleFailed(sale, reason);
    } else if (window) {
      snack(window, QStringLiteral("Bill not saved: ") + reason, errorColor);
    }
  });
}

void Billing::saleFailed(const SavedSale& sale, const QString& reason) {
  qDebug().noquote() << "Bill not saved: " + reason;
  // Back on the till without the bill discount's shares.
  setLines(priceBill(restoreLines(sale.bill.items, lines_), taxTerms().effectiveMethod()).lines);
  snack(this, QStringLiteral("Bill not saved: ") + reason, errorColor);
}

void Billing::print(const SavedSale& sale) {
  if (!sale.print) return;
  QPointer<Billing> self(this);
  printReceipt(*sale.print, context_.data().print(), *printer_, [self](const PrintResult& result) {
    if (!self || result.ok) return;
    const QString text = result.error == QLatin1String(kNoPrinterFound)
                             ? result.error
                             : QStringLiteral("Receipt not printed: ") + result.error;
    snack(self, text, errorColor);
  });
}
