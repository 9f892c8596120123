// A record as a box holds it: the bytes a put writes, to be read in place
// (as an index's walk reads it) or decoded in full (as a get reads it).
#pragma once

#include "store/adapters.h"
#include "store/binary_reader.h"
#include "store/binary_writer.h"
#include "store/value_view.h"

class EncodedRecord {
 public:
  explicit EncodedRecord(const norv::Value& value) {
    norv::BinaryWriterImpl w(adapters());
    w.write(value);
    bytes_ = w.toBytes();
  }
  norv::ValueView view() const { return norv::ValueView(bytes_.data(), bytes_.size()); }
  norv::Value decoded() const {
    norv::BinaryReaderImpl r(bytes_.data(), bytes_.size(), adapters());
    return r.read();
  }

 private:
  static const norv::AdapterTable& adapters() {
    static const norv::AdapterTable t = norv::AdapterTable::withDefaults();
    return t;
  }
  norv::Bytes bytes_;
};
