#pragma once
// How Bluetooth objects appear in log lines.
#include "platform/ble/ble_central.h"

#include <string>
#include <vector>

namespace BleText {
// "<01020304 0506>": hex in groups of four bytes.
std::string Bytes(const std::vector<u8>& bytes);
std::string Error(const Ble::SError& error);
std::string Peripheral(const Ble::CPeripheral& peripheral);
std::string Characteristic(const Ble::CCharacteristic& characteristic);
}  // namespace BleText
