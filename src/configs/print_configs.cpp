#include "configs/print_configs.h"

#include "configs/settings_values.h"

QString PrintConfigs::paperSize() { return settings::getText("paperSize", QStringLiteral("80mm")); }
