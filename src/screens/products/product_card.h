// The card of one product in the products grid, painted by the grid's
// delegate (a widget per product would not scale to a large catalogue): the
// picture, the name, the selling price in dirhams and the stock line, red
// when the stock is at or below the product's low-stock level.
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>

#include "models/product.h"

class QPainter;

class ProductCard {
 public:
  static constexpr int kSize = 180;          // the card is square
  static constexpr int kPictureHeight = 90;  // the picture box at its top

  // What the card knows of its picture.
  enum class Picture { Placeholder, Loading, Shown, Failed };

  ProductCard(Product product, std::function<void()> onTap) : product_(std::move(product)), onTap_(std::move(onTap)) {}
  const Product& product() const { return product_; }
  void tap() const {
    if (onTap_) onTap_();
  }

  // True when the stock is at or below minStockAlert.
  static bool lowStock(const Product& product) { return product.stock <= product.minStockAlert; }
  // Grey, or red for low stock.
  static QColor stockColour(const Product& product);
  static QString stockText(const Product& product);
  // The selling price with exactly two decimals.
  static QString priceText(const Product& product);
  // The name as the card shows it (15 characters and "..." when longer).
  static QString nameText(const Product& product);

  // Paints the card into rect (kSize x kSize). `image` is used when the
  // picture is Shown; `spin` turns the loading indicator (degrees).
  static void paint(QPainter& painter, const QRectF& rect, const Product& product, Picture picture, const QImage& image,
                    int spin = 0);

 private:
  Product product_;
  std::function<void()> onTap_;
};
