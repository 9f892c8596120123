// Print settings, in the main box. Read only.
#pragma once

#include <QString>

class PrintConfigs {
 public:
  static QString paperSize();  // "80mm"
};
