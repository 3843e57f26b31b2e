/*
 * Drives the BlueZ daemon over D-Bus and turns its objects and signals into the Deliver calls of
 * the central. Start opens a private bus connection, takes a snapshot of BlueZ's object tree,
 * picks an adapter, reports its state and then starts one bus thread. The public scan, connect,
 * discovery, read and notify methods only queue a closure; the bus thread runs it, sends the
 * method call and handles the reply. Signals update the same cached tree on that thread and are
 * turned into discoveries, disconnects and values. D-Bus object paths are the identity throughout:
 * peripherals are looked up by path, and services and characteristics carry theirs as handle.
 */
#include "platform/ble/bluez_central.h"

#include "platform/system_log.h"
#include "core/thread/make_thread.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>

namespace Ble {

namespace {
constexpr const char* kAdapter = "org.bluez.Adapter1";
constexpr const char* kDevice = "org.bluez.Device1";
constexpr const char* kGattService = "org.bluez.GattService1";
constexpr const char* kGattCharacteristic = "org.bluez.GattCharacteristic1";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kObjectManager = "org.freedesktop.DBus.ObjectManager";
constexpr int kCallTimeoutMs = 30000;

// The bus library waits for the bus's greeting without any limit: a bus that
// takes the connection and never answers would hold the start for good.
constexpr int kGreetingTimeoutMs = 5000;

// A variable that is set but empty counts as unset, so the well-known socket path is used in both
// cases.
std::string SystemBusAddress() {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return address && *address ? address : "unix:path=/var/run/dbus/system_bus_socket";
}

// A private connection, authenticated within the time limit and registered
// with the bus; null with the error set otherwise.
DBusConnection* OpenBus(const std::string& address, DBusError* err) {
    // A private connection belongs to this code alone, which is why it may be closed here and in
    // Stop; libdbus does not allow closing a shared one.
    DBusConnection* c = dbus_connection_open_private(address.c_str(), err);
    if (!c) return nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGreetingTimeoutMs);
    bool open = true;
    // Each pass waits for the socket for at most 100 ms and then looks at the deadline again. With
    // 30 ms left the wait is 30 ms, so the total stays close to kGreetingTimeoutMs.
    while (open && !dbus_connection_get_is_authenticated(c)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        open = dbus_connection_read_write(c, int(std::min<long long>(left, 100)));
    }
    // Three ways out of the loop are told apart here: the peer hung up, the time ran out, or
    // authentication finished and only the registration remains. When the registration fails,
    // dbus_bus_register has already filled in err.
    if (!open) {
        dbus_set_error(err, DBUS_ERROR_NO_SERVER, "the bus closed the connection before it answered");
    } else if (!dbus_connection_get_is_authenticated(c)) {
        dbus_set_error(err, DBUS_ERROR_TIMEOUT, "the bus did not answer within %d ms", kGreetingTimeoutMs);
    } else if (dbus_bus_register(c, err)) {
        return c;
    }
    // Both calls are needed on failure: close shuts the private connection down, unref then drops
    // the last reference. libdbus expects them in this order.
    dbus_connection_close(c);
    dbus_connection_unref(c);
    return nullptr;
}

using SValue = CBlueZCentral::SValue;
using Properties = CBlueZCentral::Properties;
using Interfaces = CBlueZCentral::Interfaces;

// Reads the value at the iterator, unwrapping one variant level if there is one. Bare values work
// too, which DoReadValue uses for a reply that is a plain byte array. All integer widths handled
// here end up as Int, and a type without a case leaves the default SValue. The caller's iterator
// is not advanced.
SValue ReadVariant(DBusMessageIter* it) {
    SValue v;
    DBusMessageIter inner;
    if (dbus_message_iter_get_arg_type(it) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(it, &inner);
        it = &inner;
    }
    switch (dbus_message_iter_get_arg_type(it)) {
    case DBUS_TYPE_BOOLEAN: {
        dbus_bool_t b = 0;
        dbus_message_iter_get_basic(it, &b);
        v.type = SValue::Bool;
        v.b = b != 0;
        break;
    }
    case DBUS_TYPE_INT16: {
        dbus_int16_t x = 0;
        dbus_message_iter_get_basic(it, &x);
        v.type = SValue::Int;
        v.i = x;
        break;
    }
    case DBUS_TYPE_UINT16: {
        dbus_uint16_t x = 0;
        dbus_message_iter_get_basic(it, &x);
        v.type = SValue::Int;
        v.i = x;
        break;
    }
    case DBUS_TYPE_INT32: {
        dbus_int32_t x = 0;
        dbus_message_iter_get_basic(it, &x);
        v.type = SValue::Int;
        v.i = x;
        break;
    }
    case DBUS_TYPE_UINT32: {
        dbus_uint32_t x = 0;
        dbus_message_iter_get_basic(it, &x);
        v.type = SValue::Int;
        v.i = x;
        break;
    }
    case DBUS_TYPE_STRING:
    case DBUS_TYPE_OBJECT_PATH: {
        const char* s = nullptr;
        dbus_message_iter_get_basic(it, &s);
        v.type = SValue::String;
        v.s = s ? s : "";
        break;
    }
    case DBUS_TYPE_ARRAY: {
        DBusMessageIter a;
        const int element = dbus_message_iter_get_element_type(it);
        dbus_message_iter_recurse(it, &a);
        if (element == DBUS_TYPE_BYTE) {
            v.type = SValue::Bytes;
            const u8* data = nullptr;
            int n = 0;
            // The returned pointer refers to memory inside the message, so the bytes are copied
            // out before the message is released. An empty array still yields type Bytes, with no
            // bytes in it.
            dbus_message_iter_get_fixed_array(&a, &data, &n);
            if (data && n > 0) v.bytes.assign(data, data + n);
        } else if (element == DBUS_TYPE_STRING || element == DBUS_TYPE_OBJECT_PATH) {
            v.type = SValue::StringArray;
            // The element type read before the loop also ends it: past the last element the
            // iterator reports DBUS_TYPE_INVALID, which never equals element.
            while (dbus_message_iter_get_arg_type(&a) == element) {
                const char* s = nullptr;
                dbus_message_iter_get_basic(&a, &s);
                v.strings.emplace_back(s ? s : "");
                dbus_message_iter_next(&a);
            }
        }
        break;
    }
    default: break;
    }
    return v;
}

// A dictionary keyed by strings, a{s...}, each value read by readValue.
template <typename Map, typename ReadValue>
Map ReadStringDict(DBusMessageIter* it, ReadValue readValue) {
    Map out;
    if (dbus_message_iter_get_arg_type(it) != DBUS_TYPE_ARRAY) return out;
    DBusMessageIter a;
    dbus_message_iter_recurse(it, &a);
    while (dbus_message_iter_get_arg_type(&a) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter e;
        dbus_message_iter_recurse(&a, &e);
        const char* key = nullptr;
        if (dbus_message_iter_get_arg_type(&e) == DBUS_TYPE_STRING) {
            dbus_message_iter_get_basic(&e, &key);
            // Moves from the key to the value inside the entry; readValue expects the iterator to
            // stand on the value already.
            dbus_message_iter_next(&e);
            out[key ? key : ""] = readValue(&e);
        }
        dbus_message_iter_next(&a);
    }
    return out;
}

// a{sv}
Properties ReadProperties(DBusMessageIter* it) { return ReadStringDict<Properties>(it, ReadVariant); }

// a{sa{sv}}
Interfaces ReadInterfaces(DBusMessageIter* it) { return ReadStringDict<Interfaces>(it, ReadProperties); }

// Opening and closing the container without entries still puts an argument of type a{sv} into the
// message, so the method signature matches although no option is given.
void AppendEmptyDict(DBusMessageIter* it) {
    DBusMessageIter dict;
    dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "{sv}", &dict);
    dbus_message_iter_close_container(it, &dict);
}

// True only for a path strictly below prefix. The check for the slash keeps siblings apart:
// "/org/bluez/hci10/dev_1" is not below "/org/bluez/hci1", because the character after the prefix
// is "0". A path equal to the prefix is not below it either.
bool HasPrefix(const std::string& s, const std::string& prefix) {
    return s.size() > prefix.size() && s.compare(0, prefix.size(), prefix) == 0 && s[prefix.size()] == '/';
}
}  // namespace

// Holds the connection, the bus thread and the cached view of BlueZ. Start fills it before the
// thread exists; afterwards the cache belongs to the bus thread, and other threads get at it only
// by queueing a command. The exceptions have their own lock: commands under commandLock and refs
// under refLock.
struct CBlueZCentral::SImpl {
    CBlueZCentral& self;
    SOptions options;
    DBusConnection* connection = nullptr;
    std::thread thread;
    std::atomic<bool> quit{false};

    std::mutex commandLock;
    // Closures waiting for the bus thread, run in the order they were queued.
    std::vector<std::function<void()>> commands;

    // Bus thread only, except refs (under refLock).
    std::map<std::string, Interfaces> objects;
    // Object path of the adapter in use, empty when there is none.
    std::string adapter;
    // Becomes true only when StartDiscovery has been answered without an error. While it is false,
    // ConsiderDevice reports nothing.
    bool scanning = false;
    std::vector<SUuid> scanFilter;
    // These sets hold object paths. linked has devices whose Connect succeeded, cancelled has
    // devices for which a disconnect was asked, and notifying has characteristics whose
    // StartNotify succeeded. The queued GATT commands do nothing for a device that is not in
    // linked.
    std::set<std::string> linked, cancelled, notifying;
    mutable std::mutex refLock;
    std::map<std::string, PeripheralRef> refs;

    SImpl(CBlueZCentral& s, SOptions o) : self(s), options(std::move(o)) {}

    void Queue(std::function<void()> f) {
        std::lock_guard<std::mutex> g(commandLock);
        commands.push_back(std::move(f));
    }

    // Creates the peripheral on first sight of a path and hands out the same object from then on,
    // so callers can compare peripherals by identity. The lock covers both lookup and insertion,
    // so two threads cannot create two objects for one path.
    PeripheralRef Ref(const std::string& path) {
        std::lock_guard<std::mutex> g(refLock);
        auto it = refs.find(path);
        if (it != refs.end()) return it->second;
        PeripheralRef p = std::make_shared<CPeripheral>(self, path);
        refs[path] = p;
        return p;
    }

    // Reverse lookup by address, linear in the number of known peripherals. A peripheral that did
    // not come from Ref gives an empty string, which callers must test for.
    std::string Path(const CPeripheral& p) const {
        std::lock_guard<std::mutex> g(refLock);
        for (const auto& [path, ref] : refs)
            if (ref.get() == &p) return path;
        return {};
    }

    // Sends a method call; reply (null on error, with the error) on the bus thread.
    using ReplyFn = std::function<void(DBusMessage* reply, const SError* error)>;
    struct SPending {
        ReplyFn fn;
    };
    // Runs on the bus thread when libdbus completes the call. A call that exceeds kCallTimeoutMs
    // also ends here, as an error message made by libdbus itself. The reply is valid only while fn
    // runs, since it is released right afterwards; a callback has to copy what it wants to keep.
    static void OnReply(DBusPendingCall* call, void* data) {
        auto* pending = static_cast<SPending*>(data);
        DBusMessage* reply = dbus_pending_call_steal_reply(call);
        if (!reply) {
            SError e{-1, "no reply"};
            pending->fn(nullptr, &e);
        } else if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR) {
            const char* text = nullptr;
            // text stays null if the error carries no string as its first argument, and the
            // description is then the name alone. With the text "busy" it reads like
            // "org.bluez.Error.Failed: busy".
            dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
            const char* name = dbus_message_get_error_name(reply);
            SError e{1, std::string(name ? name : "error") + (text ? std::string(": ") + text : "")};
            pending->fn(nullptr, &e);
        } else {
            pending->fn(reply, nullptr);
        }
        if (reply) dbus_message_unref(reply);
        // Drops the reference that dbus_connection_send_with_reply handed to Call. The SPending is
        // not deleted here, as libdbus does that through FreePending.
        dbus_pending_call_unref(call);
    }
    static void FreePending(void* data) { delete static_cast<SPending*>(data); }

    // Takes over the caller's reference to msg on every path. If the call cannot be sent, fn runs
    // at once, before Call returns; otherwise it runs later from OnReply. Callers must therefore
    // have their state in order before calling.
    void Call(DBusMessage* msg, ReplyFn fn) {
        DBusPendingCall* call = nullptr;
        // On a disconnected connection libdbus returns success but leaves call null, hence the
        // separate test of call.
        if (!connection || !dbus_connection_send_with_reply(connection, msg, &call, kCallTimeoutMs) || !call) {
            dbus_message_unref(msg);
            SError e{-1, "the bus connection is gone"};
            fn(nullptr, &e);
            return;
        }
        dbus_message_unref(msg);
        dbus_pending_call_set_notify(call, &SImpl::OnReply, new SPending{std::move(fn)}, &SImpl::FreePending);
    }

    DBusMessage* Method(const std::string& path, const char* iface, const char* name) {
        return dbus_message_new_method_call(options.serviceName.c_str(), path.c_str(), iface, name);
    }

    // Reads the whole object tree and merges it into objects. It blocks the calling thread for up
    // to 5 seconds; signals that arrive meanwhile stay queued in libdbus until the next dispatch.
    // If no reply comes, the cache stays as it was.
    void LoadObjects() {
        DBusMessage* msg = Method("/", kObjectManager, "GetManagedObjects");
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, msg, 5000, nullptr);
        dbus_message_unref(msg);
        if (!reply) return;
        DBusMessageIter it, a;
        if (dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
            dbus_message_iter_recurse(&it, &a);
            while (dbus_message_iter_get_arg_type(&a) == DBUS_TYPE_DICT_ENTRY) {
                DBusMessageIter e;
                dbus_message_iter_recurse(&a, &e);
                const char* path = nullptr;
                dbus_message_iter_get_basic(&e, &path);
                dbus_message_iter_next(&e);
                Interfaces& known = objects[path ? path : ""];
                // Replaces the whole property set of each interface in the reply, unlike
                // OnPropertiesChanged, which overwrites single properties. Objects that the reply
                // does not mention are left alone.
                for (auto& [iface, props] : ReadInterfaces(&e)) known[iface] = props;
                dbus_message_iter_next(&a);
            }
        }
        dbus_message_unref(reply);
    }

    // With a configured path only that adapter will do, and adapter is empty while it is absent.
    // Otherwise the current choice is kept as long as its object exists, so a second adapter
    // showing up does not cause a switch. A new choice is the first in path order: hci0 comes
    // before hci1.
    void PickAdapter() {
        if (!options.adapterPath.empty()) {
            adapter = objects.count(options.adapterPath) && objects[options.adapterPath].count(kAdapter) ? options.adapterPath : "";
        } else if (adapter.empty() || !objects.count(adapter)) {
            adapter.clear();
            for (const auto& [path, ifaces] : objects)
                if (ifaces.count(kAdapter)) {
                    adapter = path;
                    break;
                }
        }
    }

    ECentralState AdapterState() {
        if (adapter.empty()) return ECentralState::Unsupported;
        const Properties& p = objects[adapter][kAdapter];
        auto it = p.find("Powered");
        // An adapter whose Powered property has not been seen counts as off.
        return it != p.end() && it->second.b ? ECentralState::PoweredOn : ECentralState::PoweredOff;
    }

    // Reads the adapter state and publishes it. For any state but PoweredOn the links are dropped
    // first, so whoever receives the new state finds the peripherals already disconnected.
    void ReportState() {
        const ECentralState state = AdapterState();
        if (state != ECentralState::PoweredOn) {
            scanning = false;
            std::lock_guard<std::mutex> g(refLock);
            // SetState runs with refLock held, and the mutex is not recursive: it must not lead
            // back into Ref or Path on this thread.
            for (auto& [path, ref] : refs) ref->SetState(EPeripheralState::Disconnected);
            // With linked empty, a later Connected=false for one of these devices is ignored in
            // OnPropertiesChanged, so no separate disconnect is delivered for it.
            linked.clear();
            notifying.clear();
        }
        self.m_state.store(i32(state));
        self.DeliverState(state);
    }

    // One common service is enough, and an empty filter accepts every device. The texts are parsed
    // before comparing, so differences in spelling do not matter; a text that does not parse is
    // skipped.
    bool Matches(const Properties& device) const {
        if (scanFilter.empty()) return true;
        auto it = device.find("UUIDs");
        if (it == device.end()) return false;
        for (const std::string& text : it->second.strings) {
            SUuid u;
            if (!SUuid::Parse(text, u)) continue;
            for (const SUuid& want : scanFilter)
                if (u == want) return true;
        }
        return false;
    }

    // Delivers a device as discovered if a scan is running, the device sits below the adapter in
    // use and the filter accepts it. It is called again for each change of RSSI, UUIDs or Name, so
    // the same peripheral is delivered repeatedly during one scan.
    void ConsiderDevice(const std::string& path) {
        if (!scanning || !HasPrefix(path, adapter)) return;
        auto obj = objects.find(path);
        if (obj == objects.end() || !obj->second.count(kDevice)) return;
        const Properties& p = obj->second[kDevice];
        if (!Matches(p)) return;
        SAdvertisement ad;
        auto name = p.find("Name");
        if (name != p.end() && name->second.type == SValue::String) ad.localName = name->second.s;
        auto uuids = p.find("UUIDs");
        if (uuids != p.end())
            for (const std::string& t : uuids->second.strings) {
                SUuid u;
                if (SUuid::Parse(t, u)) ad.services.push_back(u);
            }
        auto rssi = p.find("RSSI");
        PeripheralRef ref = Ref(path);
        // A device without an RSSI property is reported with 127.
        self.DeliverDiscovered(ref, std::move(ad), rssi != p.end() ? i32(rssi->second.i) : 127);
    }

    void OnPropertiesChanged(const std::string& path, DBusMessage* msg) {
        DBusMessageIter it;
        if (!dbus_message_iter_init(msg, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING) return;
        const char* iface = nullptr;
        dbus_message_iter_get_basic(&it, &iface);
        dbus_message_iter_next(&it);
        const Properties changed = ReadProperties(&it);
        const std::string name = iface ? iface : "";
        Properties& stored = objects[path][name];
        // The merge comes before the reactions below, because ReportState and ConsiderDevice read
        // the cache and not the signal.
        for (const auto& [k, v] : changed) stored[k] = v;

        if (name == kAdapter && path == adapter && changed.count("Powered")) {
            ReportState();
        } else if (name == kDevice) {
            auto c = changed.find("Connected");
            // Only a device in linked can lose its connection here. A Connected=false during a
            // connect attempt is passed over, and the reply to Connect decides the outcome.
            if (c != changed.end() && !c->second.b && linked.count(path)) {
                linked.erase(path);
                // The characteristics below the device lose their subscription together with the
                // link. erase returns the next iterator, so the loop steps forward only when it
                // kept the entry.
                for (auto n = notifying.begin(); n != notifying.end();) n = HasPrefix(*n, path) ? notifying.erase(n) : std::next(n);
                // Tells a requested disconnect from a lost link. DoCancelConnection has put the
                // path into cancelled, so erase returns 1 and no error is delivered; for a link
                // that dropped by itself it returns 0 and the error goes out.
                const bool asked = cancelled.erase(path) != 0;
                PeripheralRef ref = Ref(path);
                if (asked)
                    self.DeliverDisconnected(ref, std::nullopt);
                else
                    self.DeliverDisconnected(ref, SError{6, "The connection has timed out unexpectedly."});
            }
            if (changed.count("RSSI") || changed.count("UUIDs") || changed.count("Name")) ConsiderDevice(path);
        } else if (name == kGattCharacteristic) {
            auto v = changed.find("Value");
            // Values are passed on only for characteristics in notifying, so a Value change
            // without a subscription is not delivered from here.
            if (v != changed.end() && notifying.count(path)) {
                const std::string device = DeviceOf(path);
                if (!device.empty()) self.DeliverValue(Ref(device), path, v->second.bytes, std::nullopt);
            }
        }
    }

    // Finds the device that contains a characteristic by trying each known device path as a
    // prefix. Empty if the device is not in the cache.
    std::string DeviceOf(const std::string& path) const {
        for (const auto& [dev, ifaces] : objects)
            if (ifaces.count(kDevice) && HasPrefix(path, dev)) return dev;
        return {};
    }

    // Sees each incoming message on the thread that dispatches. It returns NOT_YET_HANDLED even
    // for signals it has used, so that other handlers on the connection still get them.
    static DBusHandlerResult Filter(DBusConnection*, DBusMessage* msg, void* data) {
        auto* impl = static_cast<SImpl*>(data);
        if (dbus_message_get_type(msg) != DBUS_MESSAGE_TYPE_SIGNAL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        // The match rules let through only the service's broadcasts; a signal
        // addressed to this connection arrives from anyone on the bus, and the
        // service never sends one.
        if (dbus_message_get_destination(msg)) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        const char* path = dbus_message_get_path(msg);
        if (dbus_message_is_signal(msg, kProperties, "PropertiesChanged") && path) {
            impl->OnPropertiesChanged(path, msg);
        } else if (dbus_message_is_signal(msg, kObjectManager, "InterfacesAdded")) {
            DBusMessageIter it;
            const char* added = nullptr;
            if (dbus_message_iter_init(msg, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_OBJECT_PATH) {
                dbus_message_iter_get_basic(&it, &added);
                dbus_message_iter_next(&it);
                Interfaces& known = impl->objects[added];
                const Interfaces ifaces = ReadInterfaces(&it);
                for (const auto& [iface, props] : ifaces) known[iface] = props;
                if (ifaces.count(kAdapter)) {
                    const std::string before = impl->adapter;
                    impl->PickAdapter();
                    // Reports only a changed choice: an additional adapter that PickAdapter did
                    // not take causes no state delivery.
                    if (impl->adapter != before) impl->ReportState();
                }
                if (ifaces.count(kDevice)) impl->ConsiderDevice(added);
            }
        } else if (dbus_message_is_signal(msg, kObjectManager, "InterfacesRemoved")) {
            DBusMessageIter it;
            const char* removed = nullptr;
            if (dbus_message_iter_init(msg, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_OBJECT_PATH) {
                dbus_message_iter_get_basic(&it, &removed);
                dbus_message_iter_next(&it);
                ReadVariant(&it);
                impl->objects.erase(removed);
                if (removed && removed == impl->adapter) {
                    impl->adapter.clear();
                    impl->PickAdapter();
                    // If no adapter could take over, the path is empty by now and the state goes
                    // out as Unsupported.
                    impl->ReportState();
                }
            }
        }
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }

    // Loop of the bus thread: run the queued commands, then give the bus its turn. It ends when
    // Stop sets quit or when the connection is lost.
    void Run() {
        while (!quit.load()) {
            std::vector<std::function<void()>> work;
            {
                std::lock_guard<std::mutex> g(commandLock);
                // The commands are swapped out and run without the lock, so a command may call
                // Queue itself without a deadlock. What it queues runs in the next pass.
                work.swap(commands);
            }
            for (auto& w : work) w();
            // Waits at most 5 ms for traffic, which bounds how long a new command lies idle on a
            // quiet bus. A false return means that the connection is gone.
            if (!dbus_connection_read_write_dispatch(connection, 5)) break;
            // The call above dispatches at most one message, so the rest that has already been
            // read is worked off here before the next wait.
            while (dbus_connection_dispatch(connection) == DBUS_DISPATCH_DATA_REMAINS) {
            }
        }
    }
};

CBlueZCentral::CBlueZCentral(CQueue& queue, SOptions options)
    : CCentral(queue), m_pImpl(std::make_unique<SImpl>(*this, std::move(options))) {}

// The thread works on m_pImpl, so it has to be joined before the members are destroyed.
CBlueZCentral::~CBlueZCentral() { Stop(); }

// Returns true at once if a connection is already held. The order matters: match rules and filter
// are in place before the snapshot is taken, so a change that happens in between arrives as a
// signal and is applied once the bus thread dispatches. The first state report is made on the
// caller's thread.
bool CBlueZCentral::Start(std::string* error) {
    SImpl& s = *m_pImpl;
    if (s.connection) return true;
    DBusError err;
    dbus_error_init(&err);
    DBusConnection* c = OpenBus(s.options.busAddress.empty() ? SystemBusAddress() : s.options.busAddress, &err);
    if (!c) {
        if (error) *error = std::string("cannot reach the bus: ") + (err.message ? err.message : "unknown");
        dbus_error_free(&err);
        return false;
    }
    // With this flag on, libdbus ends the whole process when the bus goes away. With it off, Run
    // just sees a false return.
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    const std::string sender = "sender='" + s.options.serviceName + "'";
    for (const char* rule : {"type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'",
                             "type='signal',interface='org.freedesktop.DBus.ObjectManager'"}) {
        // Without an error argument libdbus does not wait for the bus to confirm the rule, so a
        // refused rule goes unnoticed.
        dbus_bus_add_match(c, (std::string(rule) + "," + sender).c_str(), nullptr);
    }
    dbus_connection_add_filter(c, &SImpl::Filter, &s, nullptr);
    s.connection = c;
    s.LoadObjects();
    s.PickAdapter();
    s.ReportState();
    // Logged before the bus thread starts: from then on the adapter is its own.
    Platform::SystemLog("Ble : BlueZ central on %s, adapter %s", s.options.busAddress.empty() ? "the system bus" : "a private bus",
                        s.adapter.empty() ? "(none)" : s.adapter.c_str());
    // Stop leaves quit set, and without this reset Run would return at once on a second start.
    s.quit = false;
    if (const int failure = MakeThread(s.thread, [&s] { s.Run(); })) {
        // Nothing would read the bus: the central is not started.
        Stop();
        if (error) *error = std::string("the bus thread could not be created: ") + std::strerror(failure);
        return false;
    }
    return true;
}

// The thread is joined before the connection is torn down, since Run uses it without a lock. Must
// not be called on the bus thread, which cannot join itself. A repeated call finds no joinable
// thread and no connection and changes nothing.
void CBlueZCentral::Stop() {
    SImpl& s = *m_pImpl;
    s.quit = true;
    if (s.thread.joinable()) s.thread.join();
    if (s.connection) {
        dbus_connection_remove_filter(s.connection, &SImpl::Filter, &s);
        dbus_connection_close(s.connection);
        dbus_connection_unref(s.connection);
        s.connection = nullptr;
    }
}

std::string CBlueZCentral::PathOf(const CPeripheral& peripheral) const { return m_pImpl->Path(peripheral); }

// Turns a plain reference into the shared pointer held in refs, or null for a peripheral that this
// central did not create.
PeripheralRef CBlueZCentral::RefOf(CPeripheral& peripheral) {
    const std::string path = m_pImpl->Path(peripheral);
    return path.empty() ? nullptr : m_pImpl->Ref(path);
}

void CBlueZCentral::ScanForPeripherals(const std::vector<SUuid>& services) {
    m_pImpl->Queue([this, services] {
        SImpl& s = *m_pImpl;
        // Checked on the bus thread when the command runs, not when it is queued. Without a
        // powered adapter the request is dropped without a callback.
        if (s.AdapterState() != ECentralState::PoweredOn) return;
        s.scanFilter = services;
        DBusMessage* filter = s.Method(s.adapter, kAdapter, "SetDiscoveryFilter");
        DBusMessageIter it, dict, entry, variant, array;
        // Builds one a{sv} argument with two entries: UUIDs as an array of strings and Transport
        // as the string "le". Each container must be closed before its parent is used again; after
        // that, entry and variant are reused for the second entry.
        dbus_message_iter_init_append(filter, &it);
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        const char* key = "UUIDs";
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
        dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &array);
        std::vector<std::string> texts;
        for (const SUuid& u : services) texts.push_back(u.ToLongString());
        for (const std::string& t : texts) {
            const char* p = t.c_str();
            dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &p);
        }
        dbus_message_iter_close_container(&variant, &array);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&dict, &entry);
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        const char* transportKey = "Transport";
        const char* le = "le";
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &transportKey);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &le);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&dict, &entry);
        dbus_message_iter_close_container(&it, &dict);
        s.Call(filter, [](DBusMessage*, const SError* e) {
            if (e) Platform::SystemLog("Ble : SetDiscoveryFilter failed: %s", e->description.c_str());
        });
        // Sent without waiting for the filter's reply; the bus keeps the order of messages from
        // one sender. If the filter was refused, that is only logged, and Matches still sorts the
        // devices on this side.
        s.Call(s.Method(s.adapter, kAdapter, "StartDiscovery"), [this](DBusMessage*, const SError* e) {
            SImpl& s = *m_pImpl;
            if (e) {
                Platform::SystemLog("Ble : StartDiscovery failed: %s", e->description.c_str());
                return;
            }
            // Set before the loop below, because ConsiderDevice returns at once while scanning is
            // false.
            s.scanning = true;
            std::vector<std::string> paths;
            for (const auto& [path, ifaces] : s.objects)
                if (ifaces.count(kDevice)) paths.push_back(path);
            // Devices that BlueZ already knows are not announced by InterfacesAdded again, so they
            // are offered from the cache.
            for (const std::string& p : paths) s.ConsiderDevice(p);
        });
    });
}

void CBlueZCentral::StopScan() {
    m_pImpl->Queue([this] {
        SImpl& s = *m_pImpl;
        if (!s.scanning) return;
        // Cleared before the reply arrives, so that changes still coming in are no longer
        // delivered as discoveries.
        s.scanning = false;
        s.Call(s.Method(s.adapter, kAdapter, "StopDiscovery"), [](DBusMessage*, const SError*) {});
    });
}

// The path is looked up on the caller's thread, and an unknown peripheral is ignored. The closures
// hold the shared pointer, which keeps the peripheral alive until the reply has come.
void CBlueZCentral::DoConnect(const PeripheralRef& peripheral) {
    const std::string path = m_pImpl->Path(*peripheral);
    if (path.empty()) return;
    m_pImpl->Queue([this, path, peripheral] {
        SImpl& s = *m_pImpl;
        if (s.linked.count(path)) return;
        // Removes what an earlier cancel without a link may have left behind; otherwise the reply
        // to this new attempt would be taken as given up.
        s.cancelled.erase(path);
        s.Call(s.Method(path, kDevice, "Connect"), [this, path, peripheral](DBusMessage*, const SError* e) {
            SImpl& s = *m_pImpl;
            if (s.cancelled.erase(path)) return;  // given up before it completed
            if (e) {
                DeliverFailedToConnect(peripheral, *e);
                return;
            }
            // Recorded before the delivery, since the discovery, read and notify commands return
            // early for a device that is not in linked.
            s.linked.insert(path);
            DeliverConnected(peripheral);
        });
    });
}

void CBlueZCentral::DoCancelConnection(const PeripheralRef& peripheral) {
    const std::string path = m_pImpl->Path(*peripheral);
    if (path.empty()) return;
    m_pImpl->Queue([this, path, peripheral] {
        SImpl& s = *m_pImpl;
        // Noted before Disconnect is sent. With a link, OnPropertiesChanged consumes the entry;
        // with a connect attempt under way, the reply to Connect does.
        s.cancelled.insert(path);
        // Without a link no disconnect will be delivered for this device, so its state is set
        // directly.
        if (!s.linked.count(path)) peripheral->SetState(EPeripheralState::Disconnected);
        s.Call(s.Method(path, kDevice, "Disconnect"), [](DBusMessage*, const SError*) {});
    });
}

void CBlueZCentral::DoDiscoverServices(CPeripheral& peripheral, const std::vector<SUuid>& filter) {
    const std::string path = m_pImpl->Path(peripheral);
    m_pImpl->Queue([this, path, filter] {
        SImpl& s = *m_pImpl;
        if (!s.linked.count(path)) return;
        // The GATT tree of a newly connected device may not have been
        // announced yet: read it afresh.
        s.LoadObjects();
        std::vector<SAttribute> found;
        for (const auto& [p, ifaces] : s.objects) {
            auto svc = ifaces.find(kGattService);
            // The cache holds the services of every device, so only those below this device's path
            // count. The path p goes out with the UUID and comes back as service.Handle() when
            // characteristics are discovered.
            if (svc == ifaces.end() || !HasPrefix(p, path)) continue;
            auto uuid = svc->second.find("UUID");
            SUuid u;
            if (uuid == svc->second.end() || !SUuid::Parse(uuid->second.s, u)) continue;
            if (filter.empty() || std::find(filter.begin(), filter.end(), u) != filter.end()) found.push_back({u, p});
        }
        DeliverServices(s.Ref(path), std::move(found), std::nullopt);
    });
}

// Works from the cache alone, which DoDiscoverServices has refreshed, so no bus call is made. The
// strings are copied before queueing, so the command does not depend on the service object still
// existing.
void CBlueZCentral::DoDiscoverCharacteristics(CPeripheral& peripheral, CService& service, const std::vector<SUuid>& filter) {
    const std::string path = m_pImpl->Path(peripheral);
    const std::string servicePath = service.Handle();
    m_pImpl->Queue([this, path, servicePath, filter] {
        SImpl& s = *m_pImpl;
        if (!s.linked.count(path)) return;
        std::vector<SAttribute> found;
        for (const auto& [p, ifaces] : s.objects) {
            auto ch = ifaces.find(kGattCharacteristic);
            if (ch == ifaces.end() || !HasPrefix(p, servicePath)) continue;
            auto uuid = ch->second.find("UUID");
            SUuid u;
            if (uuid == ch->second.end() || !SUuid::Parse(uuid->second.s, u)) continue;
            if (filter.empty() || std::find(filter.begin(), filter.end(), u) != filter.end()) found.push_back({u, p});
        }
        DeliverCharacteristics(s.Ref(path), servicePath, std::move(found), std::nullopt);
    });
}

void CBlueZCentral::DoReadValue(CPeripheral& peripheral, CCharacteristic& characteristic) {
    const std::string path = m_pImpl->Path(peripheral);
    const std::string ch = characteristic.Handle();
    m_pImpl->Queue([this, path, ch] {
        SImpl& s = *m_pImpl;
        if (!s.linked.count(path)) return;
        DBusMessage* msg = s.Method(ch, kGattCharacteristic, "ReadValue");
        DBusMessageIter it;
        dbus_message_iter_init_append(msg, &it);
        // ReadValue takes a dictionary of options, which has to be present even when it is empty.
        AppendEmptyDict(&it);
        s.Call(msg, [this, path, ch](DBusMessage* reply, const SError* e) {
            SImpl& s = *m_pImpl;
            if (e) {
                DeliverValue(s.Ref(path), ch, {}, *e);
                return;
            }
            DBusMessageIter r;
            std::vector<u8> value;
            // The reply is a bare byte array and not a variant. A reply of another type leaves
            // value empty and is delivered without an error.
            if (dbus_message_iter_init(reply, &r)) value = ReadVariant(&r).bytes;
            DeliverValue(s.Ref(path), ch, std::move(value), std::nullopt);
        });
    });
}

void CBlueZCentral::DoSetNotifyValue(CPeripheral& peripheral, CCharacteristic& characteristic, bool enabled) {
    const std::string path = m_pImpl->Path(peripheral);
    const std::string ch = characteristic.Handle();
    m_pImpl->Queue([this, path, ch, enabled] {
        SImpl& s = *m_pImpl;
        if (!s.linked.count(path)) return;
        s.Call(s.Method(ch, kGattCharacteristic, enabled ? "StartNotify" : "StopNotify"),
               [this, path, ch, enabled](DBusMessage*, const SError* e) {
                   SImpl& s = *m_pImpl;
                   // The set follows only confirmed changes. After a failure the previous
                   // subscription stays in force, and the delivery carries the requested flag
                   // together with the error.
                   if (!e) {
                       if (enabled)
                           s.notifying.insert(ch);
                       else
                           s.notifying.erase(ch);
                   }
                   DeliverNotifyState(s.Ref(path), ch, enabled, e ? std::optional<SError>(*e) : std::nullopt);
               });
    });
}

}  // namespace Ble
