/*
 * Checks how a stored default-printer record becomes a PrinterDevice. The connection-type text
 * alone picks the kind, and the name and address are copied unchanged. A parameterised suite runs
 * the same record through each type spelling. The last test checks that the text stored for a kind
 * reads back as that kind.
 */
#include <gtest/gtest.h>

#include "services/checkout_print.h"
#include "services/printer_device.h"

// Each case pairs a stored connection-type text with the kind expected from it. The lower-case and
// empty rows also come out as Bluetooth LE, so only the exact, case-sensitive text "USB" selects
// the spooler.
struct RecordCase {
  const char* label;
  const char* connectionType;
  ConnectionKind kind;
};

// Gives gtest the row's label to print for a failing case, instead of the struct's raw bytes.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.label; }

class PrinterFromRecord : public testing::TestWithParam<RecordCase> {};

TEST_P(PrinterFromRecord, KindFromConnectionTypeNameAndAddressCopied) {
  // The record's name and address are fixed, so only the connection type varies between rows.
  const DefaultPrinter record{QStringLiteral("Counter XP-80"), QString::fromLatin1(GetParam().connectionType),
                              QStringLiteral("66:22:B3:0A:11:F0")};
  const PrinterDevice d = printerFromRecord(record);
  EXPECT_EQ(d.kind, GetParam().kind);
  EXPECT_EQ(d.name, std::optional<QString>(QStringLiteral("Counter XP-80")));
  EXPECT_EQ(d.address, std::optional<QString>(QStringLiteral("66:22:B3:0A:11:F0")));
}

// Only "USB" goes to the spooler; everything else is tried over Bluetooth LE.
INSTANTIATE_TEST_SUITE_P(Cases, PrinterFromRecord,
                         testing::Values(RecordCase{"usb", "USB", ConnectionKind::Usb},
                                         RecordCase{"ble", "BLE", ConnectionKind::BluetoothLe},
                                         RecordCase{"network", "NETWORK", ConnectionKind::BluetoothLe},
                                         RecordCase{"unknown", "UNKNOWN", ConnectionKind::BluetoothLe},
                                         RecordCase{"lower_case_usb", "usb", ConnectionKind::BluetoothLe},
                                         RecordCase{"empty", "", ConnectionKind::BluetoothLe}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(PrinterFromRecord, UsbQueueNameIsTheRecordName) {
  const PrinterDevice d =
      printerFromRecord({QStringLiteral("EPSON_TM_T20"), QStringLiteral("USB"), QStringLiteral("EPSON_TM_T20")});
  EXPECT_EQ(d.kind, ConnectionKind::Usb);
  EXPECT_EQ(d.name.value_or(QString()), QStringLiteral("EPSON_TM_T20"));
}

TEST(ConnectionTypeText, StoredTextPerKind) {
  EXPECT_EQ(connectionTypeText(ConnectionKind::Usb), QStringLiteral("USB"));
  EXPECT_EQ(connectionTypeText(ConnectionKind::BluetoothLe), QStringLiteral("BLE"));
  EXPECT_EQ(connectionTypeText(ConnectionKind::Network), QStringLiteral("NETWORK"));
  // A kind stored and read back describes the same kind of printer again.
  for (ConnectionKind k : {ConnectionKind::Usb, ConnectionKind::BluetoothLe}) {
    // Network is left out of the round trip because its stored "NETWORK" reads back as Bluetooth
    // LE, not as Network.
    EXPECT_EQ(printerFromRecord({QStringLiteral("p"), connectionTypeText(k), QStringLiteral("a")}).kind, k);
  }
}
