/*
 * Reads and writes the default printer as a map of three texts under one main box key; a missing
 * key or a null reads as no printer.
 */
#include "db/print.h"

#include "models/map_read.h"

std::optional<DefaultPrinter> PrintDB::getDefaultPrinter() const {
  const auto v = box_->find(kDefaultPrinterKey);
  if (!v || v->isNull()) return std::nullopt;
  const norv::Map& m = mapread::asRecord(*v, "default printer");
  DefaultPrinter p;
  // The {} passed is the default for each field.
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
  // The put replaces any earlier record under the key.
  return box_->put(kDefaultPrinterKey, std::move(m));
}
