// Control side of the simulated accessory stack (libKIRO.so). Tests script the stack's results,
// read back every call the stack received, and fire any callback on the stack's callback thread
// (or, to exercise a caller's thread checks, on some other thread).
#pragma once

#include <libkiro/zelKIRO.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kiro {
namespace sim {

// One call of a table entry, copied while the call ran (pointers the caller passed are valid only
// then). Entries are named "<table>.<entry>" with the tables stack, custom, discovery,
// transport, corvel, firmware, bulkClient and bulkServer, e.g. "stack.writeData".
struct Call {
    std::string entry;
    std::vector<int64_t> args;                  // the integer arguments, in order
    std::optional<std::vector<uint8_t>> record; // the record argument's bytes; empty when null
    std::optional<std::vector<uint8_t>> data;   // bytes behind the first data pointer
    std::optional<std::vector<uint8_t>> data2;  // bytes behind the second data pointer
    std::optional<std::string> text;            // a text argument

    // The record argument as a record of type T (zero-filled where the copy is shorter).
    template <typename T>
    T recordAs() const {
        T value;
        std::memset(&value, 0, sizeof value);
        if (record) std::memcpy(&value, record->data(), std::min(sizeof value, record->size()));
        return value;
    }
    int64_t arg(size_t i) const { return i < args.size() ? args[i] : INT64_MIN; }
};

// The callback sets as the stack copied them at each table's init (zeroed before that).
struct Callbacks {
    zelKIRO_stackCallbacks_t stack;
    zelKIRO_customCallbacks_t custom;
    zelKIRO_discoveryCallbacks_t discovery;
    zelKIRO_transportCallbacks_t transport;
    zelKIRO_corvelCallbacks_t corvel;
    zelKIRO_firmwareCallbacks_t firmware;
    zelKIRO_bulkClientCallbacks_t bulkClient;
    zelKIRO_bulkServerCallbacks_t bulkServer;
};

// Ends the callback thread and forgets every call, result, device and callback set.
void reset();

std::vector<Call> calls();
std::vector<Call> calls(const std::string& entry);
// The latest call of the entry; std::nullopt when there was none.
std::optional<Call> lastCall(const std::string& entry);
void clearCalls();

// An init given a null callback set or a second argument other than 0 answers 1 and keeps no
// callbacks (the stack's init does not start its callback thread then either).
//
// Like a real stack, every other entry refuses, with 1 and whatever result was scripted, a call
// on a table whose init has not succeeded since the last reset, a client id that registerClient
// did not hand out (or that unregisterClient took back), and a device handle that no known
// device or getDeviceHandle answer carries (0 never names a device). Refused calls are still
// recorded. The answers that are counts or handles refuse with "none" instead: before init
// getKnownDeviceCount and getKnownDevices answer 0 and getDeviceHandle 0; a refused
// updateComponent writes 1 to the caller's result.
//
// What an entry returns from now on. Without a scripted result an entry returns 0, getDevice
// 0 for a known handle and 1 otherwise, getKnownDeviceCount the number of devices and
// getKnownDevices the number it filled. For firmware.updateComponent the value is what it
// writes to the caller's result; without one it leaves the result untouched.
void setResult(const std::string& entry, int value);
void clearResult(const std::string& entry);
// What registerClient writes on success (default 1; 255, "none", is never taken as registered),
// and what writeData and custom send write as the tag on success (default 1).
void setClientId(uint8_t id);
void setTag(uint8_t tag);
// How many bytes deviceAvailable reads from its first array, whose length the caller does not
// pass (default 0: it reads none).
void setDeviceAvailableFirstLength(size_t length);

// Known devices, reported by getKnownDevices and found by getDevice through their handle.
void addDevice(const zelKIRO_device_t& device);
// Forgets the device with this handle, so later calls naming it are refused as stale.
void removeDevice(uint16_t handle);
// What getDeviceHandle answers for an address text (0 for any other).
void setDeviceHandle(const std::string& address, uint16_t handle);

Callbacks callbacks();

// The callback thread starts at the stack table's init and announces itself with thread event 1
// before it runs anything else.
bool callbackThreadRunning();
// Runs fn on the callback thread and waits until it returned. False, without running fn, when
// no callback thread runs.
bool runOnCallbackThread(const std::function<void()>& fn);
// Runs fn on a fresh thread that is not the callback thread, and waits until it returned.
void runOnOtherThread(const std::function<void()>& fn);
// Ends the callback thread with thread event 2, run on it, and waits for it to finish.
void stopCallbackThread();

} // namespace sim
} // namespace kiro
