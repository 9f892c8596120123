// The panel shown for a section or settings entry whose screen is not part of
// the program yet: the section's icon and name, centred.
#pragma once

#include <QString>
#include <QWidget>

#include "components/widgets/icons.h"

class Placeholder : public QWidget {
  Q_OBJECT
 public:
  explicit Placeholder(const QString& name, Icon icon = Icon::None, QWidget* parent = nullptr);
  QString name() const { return name_; }

 private:
  QString name_;
};
