/*
 * Builds the billing screen's quick-pick panel. BillingProducts reads the most used products once
 * from the data layer and stacks one ProductChip per product in a vertically scrolling list under
 * the Search Product button. Each chip shows a picture, a shortened name and a price, and passes
 * its product to onChosen when a left click is released over it. Hovering swaps the chip's whole
 * style sheet for a stronger tint. When loading fails or returns no products, the list is hidden
 * and the button stands alone at the top.
 */
#include "screens/billing/products.h"

#include <QDebug>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

#include "components/common/colors.h"
#include "components/common/dirhams.h"
#include "components/common/net_picture.h"
#include "components/common/text.h"
#include "components/widgets/icons.h"
#include "db/app_data.h"
#include "screens/app_context.h"
#include "screens/billing/dialogs/checkout.h"
#include "utils/string.h"

namespace {
const QColor kGreen{46, 125, 50};

QString tileStyle(bool hover) {
  QColor tint = primaryColor;
  // Alpha out of 255 over the white list: 22 is about 9 percent of the accent colour at rest, 46
  // about 18 percent under the mouse.
  tint.setAlpha(hover ? 46 : 22);
  // The type selector matches the chip itself and not its picture or labels.
  return QStringLiteral("ProductChip { background: rgba(%1, %2, %3, %4); border-radius: 10px; }")
      .arg(tint.red())
      .arg(tint.green())
      .arg(tint.blue())
      .arg(tint.alpha());
}
}  // namespace

ProductChip::ProductChip(AppContext& context, const Product& product, std::function<void(const Product&)> onTap,
                         QWidget* parent)
    : QFrame(parent), product_(product), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("productChip"));
  setFixedWidth(kWidth);
  setCursor(Qt::PointingHandCursor);
  // The tooltip keeps the full name, which the tile shows cut short.
  setToolTip(product.name);
  setStyleSheet(tileStyle(false));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(10);
  picture_ = new NetPicture(context.pictures(), product.imageUrl, QSize(40, 40), 6, this);
  picture_->setObjectName(QStringLiteral("chipPicture"));
  picture_->setFixedSize(40, 40);
  row->addWidget(picture_, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  name_ = text(subString(product.name), {.weight = 600}, this);
  name_->setObjectName(QStringLiteral("chipName"));
  texts->addWidget(name_);
  // Always two decimals: a price of 12.5 reads "12.50".
  auto* price = new Dirhams(QString::number(product.price, 'f', 2), kGreen, 13, 13, this);
  price->setObjectName(QStringLiteral("chipPrice"));
  texts->addWidget(price, 0, Qt::AlignLeft);
  row->addLayout(texts, 1);
}

QString ProductChip::nameText() const { return name_->text(); }

void ProductChip::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged off the chip and released outside is not a tap; neither is a release
  // when onTap is empty.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) {
    // The callback gets its own Product, not a reference into this chip.
    const Product p = product_;
    onTap_(p);
    return;
  }
  QFrame::mouseReleaseEvent(event);
}

void ProductChip::enterEvent(QEnterEvent* event) {
  setHover(true);
  QFrame::enterEvent(event);
}

void ProductChip::leaveEvent(QEvent* event) {
  setHover(false);
  QFrame::leaveEvent(event);
}

void ProductChip::setHover(bool on) { setStyleSheet(tileStyle(on)); }

BillingProducts::BillingProducts(AppContext& context, std::function<void(const Product&)> onChosen,
                                 std::function<void()> onSearch, QWidget* parent)
    : QFrame(parent) {
  setObjectName(QStringLiteral("billingProducts"));
  setStyleSheet(QStringLiteral("#billingProducts { background: white; border-radius: 12px; }"));
  // A tile, the margins and the list's scroll bar side by side.
  setMinimumWidth(ProductChip::kWidth + 24 + 14);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(10);

  search_ = new QPushButton(makeIcon(Icon::Search, Qt::white, 18), QStringLiteral("Search Product"), this);
  search_->setObjectName(QStringLiteral("searchProductButton"));
  search_->setToolTip(QStringLiteral("Product search (F3)"));
  search_->setStyleSheet(elevatedButtonStyle());
  search_->setMinimumHeight(44);
  search_->setAutoDefault(false);
  search_->setFocusPolicy(Qt::NoFocus);
  search_->setCursor(Qt::PointingHandCursor);
  // An empty onSearch makes the button do nothing.
  connect(search_, &QPushButton::clicked, this, [onSearch] {
    if (onSearch) onSearch();
  });
  column->addWidget(search_);

  std::vector<Product> most;
  // A failed load is only logged; the panel is then built with no tiles.
  try {
    most = context.data().products().getMostUsedProducts();
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error loading products: " << e.what();
  }
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("chipScroll"));
  // The inner widget follows the viewport's width, and with no horizontal bar the fixed-width
  // tiles are centred in it.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget(scroll);
  inner->setObjectName(QStringLiteral("chipFlow"));
  // White under the tiles, so their light tint reads as the accent colour.
  inner->setStyleSheet(QStringLiteral("#chipFlow { background: white; }"));
  scroll->viewport()->setObjectName(QStringLiteral("chipViewport"));
  // The viewport is white too, so the space below the last tile matches.
  scroll->viewport()->setStyleSheet(QStringLiteral("#chipViewport { background: white; }"));
  auto* tiles = new QVBoxLayout(inner);
  tiles->setContentsMargins(0, 0, 0, 0);
  tiles->setSpacing(8);
  for (const Product& p : most) {
    // Each chip keeps its own copy of onChosen.
    auto* chip = new ProductChip(context, p, onChosen, inner);
    chips_.push_back(chip);
    tiles->addWidget(chip, 0, Qt::AlignHCenter);
  }
  // The stretch keeps the tiles packed at the top when they do not fill the area.
  tiles->addStretch(1);
  scroll->setWidget(inner);
  // With no products the scroll area is hidden and the stretch below takes its space, so the
  // button stays at the top.
  scroll->setVisible(!most.empty());
  column->addWidget(scroll, 1);
  if (most.empty()) column->addStretch(1);
}
