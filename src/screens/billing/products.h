// The quick-pick panel: "Search Product" and tiles of the most used
// products (taken once, when the panel is made).
#pragma once

#include <QFrame>
#include <QWidget>

#include <functional>
#include <vector>

#include "models/product.h"

class AppContext;
class QEnterEvent;
class QMouseEvent;
class NetPicture;
class QLabel;
class QPushButton;
class QVBoxLayout;

// A tile 220 wide: the product's picture, its name (cut after 15
// characters) and its price in green. A tap calls onTap.
class ProductChip : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kWidth = 220;
  ProductChip(AppContext& context, const Product& product, std::function<void(const Product&)> onTap,
              QWidget* parent = nullptr);
  const Product& product() const { return product_; }
  QString nameText() const;
  NetPicture* picture() const { return picture_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setHover(bool on);
  Product product_;
  std::function<void(const Product&)> onTap_;
  NetPicture* picture_;
  QLabel* name_;
};

class BillingProducts : public QFrame {
  Q_OBJECT
 public:
  // onChosen: a tapped tile's product; onSearch: what "Search Product" does.
  BillingProducts(AppContext& context, std::function<void(const Product&)> onChosen, std::function<void()> onSearch,
                  QWidget* parent = nullptr);
  QPushButton* searchButton() const { return search_; }
  const std::vector<ProductChip*>& chips() const { return chips_; }

 private:
  QPushButton* search_;
  std::vector<ProductChip*> chips_;
};
