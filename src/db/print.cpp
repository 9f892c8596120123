#include "db/print.h"

#include "db/dbs.h"
#include "models/map_read.h"

namespace {
const char* const kDefaultPrinterKey = "defaultPrinter";
}

std::optional<DefaultPrinter> PrintDB::getDefaultPrinter() {
  const norv::Value* v = DB::main()->find(kDefaultPrinterKey);
  if (v == nullptr || v->isNull()) return std::nullopt;
  const norv::Map& m = mapread::asRecord(*v, "default printer");
  DefaultPrinter p;
  p.name = mapread::text(m, "name", {});
  p.connectionType = mapread::text(m, "connectionType", {});
  p.address = mapread::text(m, "address", {});
  return p;
}

norv::Completion<> PrintDB::saveDefaultPrinter(const QString& name, const QString& connectionType,
                                               const QString& address) {
  norv::Map m;
  m.append("name", mapread::textValue(name));
  m.append("connectionType", mapread::textValue(connectionType));
  m.append("address", mapread::textValue(address));
  return DB::main()->put(kDefaultPrinterKey, std::move(m));
}
