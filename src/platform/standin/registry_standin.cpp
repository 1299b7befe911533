/*
 * Keeps a tree of named nodes in memory and answers registry calls from it, while control
 * functions change the tree and inject failures. Both sides work under the one mutex of the shared
 * state: they split a path into components, fold them and walk down the sorted children. A handle
 * points to a StandinKey that shares ownership of its node, so a deleted node lives on while
 * handles are open on it. Changes collect the chain of nodes from the root to the changed one and
 * hand it to fireWatches, which signals and removes the watches that match. Test hooks run before
 * the mutex is taken.
 */
#include "platform/standin/code_page_standin.h"
#include "platform/standin/event_standin.h"
#include "platform/standin/registry_standin_control.h"
#include "platform/standin/winnls_standin.h"
#include "platform/standin/winreg_standin.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

// An in-memory HKEY_LOCAL_MACHINE that answers the five calls as the Windows
// registry does: names are UTF-16, compared upper-cased by the system's case
// table, so looked up without regard to case and enumerated in that order
// with their stored case; values returned byte for byte; watches signalled
// as Wine signals them.
// Wine orders the six characters between Z and a ([ \ ] ^ _ `) by their
// lower case, behind the letters; Windows by upper case, ahead of them. The
// stand-in follows Windows.

using Utf16 = std::u16string;
// A name as the registry compares it: UTF-16, upper-cased.
using FoldedName = std::u16string;

struct StandinValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};

// One armed request of RegNotifyChangeKeyValue, gone once it has fired or its handle is closed.
// The key pointer is only compared, to find the watches of a handle being closed; the shared event
// stays valid after its own handle is closed.
struct StandinWatch {
    const StandinKey* key;
    std::shared_ptr<StandinEvent> event;
    bool subtree;
    DWORD filter; // the REG_NOTIFY_CHANGE_ flags it was armed with
};

// key must equal folded(name), and children are found by binary search on it, so a node has to
// leave its parent's list before its name changes. Values keep no stored spelling of their names,
// only the folded one.
struct StandinNode {
    Utf16 name;     // as stored, case kept
    FoldedName key; // what it is compared and ordered by
    bool deleted = false;
    std::vector<StandinWatch> watches;
    std::vector<std::shared_ptr<StandinNode>> children; // sorted by folded name
    std::map<FoldedName, StandinValue> values;          // keyed by folded name
};

// What a registry handle points to. foldedPath is fixed when the key is opened and a later rename
// leaves it alone; it serves to look up injected failures and to build the paths of keys opened
// relative to this one.
struct StandinKey {
    std::shared_ptr<StandinNode> node;
    FoldedName foldedPath;
    REGSAM access;
};

namespace {

std::shared_ptr<StandinNode> newNode(const Utf16& name);

// As on every Windows machine, the Services key is there from the start.
std::shared_ptr<StandinNode> freshLocalMachine()
{
    // The root has an empty name: paths are relative to it, so it is never looked up by name.
    auto root = std::make_shared<StandinNode>();
    std::shared_ptr<StandinNode> node = root;
    for (const char16_t* name : {u"SYSTEM", u"CurrentControlSet", u"Services"}) {
        auto child = newNode(name);
        // Appending keeps the children sorted here because each of these nodes gets just one.
        node->children.push_back(child);
        node = child;
    }
    return root;
}

struct StandinState {
    // Guards everything below and the whole tree. It is not recursive, so a function that holds it
    // must not call one that locks it again.
    std::mutex mutex;
    std::shared_ptr<StandinNode> root = freshLocalMachine();
    std::map<FoldedName, LONG> openFailures;   // keyed by folded path
    std::map<FoldedName, LONG> queryFailures;  // keyed by folded path
    std::map<FoldedName, REGSAM> grantedOnly;  // keyed by folded path
    std::map<DWORD, LONG> enumerationFailures; // keyed by index
    // Owns the keys RegOpenKeyExW allocates until RegCloseKey deletes them. A handle is looked up
    // here before it is dereferenced, so a closed one gets ERROR_INVALID_HANDLE instead of a read
    // through a stale pointer.
    std::unordered_set<StandinKey*> openKeys;
    std::uint32_t calls = 0;
    // The count is raised before it is compared, so the first call is 1 and 0 stands for no
    // failing call.
    std::uint32_t failingCall = 0;
    LONG failingCallError = ERROR_SUCCESS;
    // A test's hook and its context.
    template <typename Function> struct Hook {
        Function function = nullptr;
        void* context = nullptr;
    };
    Hook<StandinEnumerationHook> enumerationHook;
    Hook<StandinQueryHook> queryHook;
};

StandinState& state()
{
    static StandinState instance;
    return instance;
}

// Windows compares names upper-cased with its case table: é and É are one
// name, ß and SS two.
FoldedName folded(const Utf16& name)
{
    FoldedName key(name.size(), u'\0');
    // An empty name is already folded, and LCMapStringW rejects a source length of 0.
    if (!name.empty()) {
        // Explicit lengths carry a NUL inside a name through like any other unit. The output has
        // exactly as many units as the input, which is why key can be sized beforehand.
        LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, reinterpret_cast<const WCHAR*>(name.data()),
                     static_cast<int>(name.size()), reinterpret_cast<WCHAR*>(key.data()), static_cast<int>(key.size()));
    }
    return key;
}

std::shared_ptr<StandinNode> newNode(const Utf16& name)
{
    auto node = std::make_shared<StandinNode>();
    node->name = name;
    node->key = folded(name);
    return node;
}

Utf16 fromUtf8(const char* text, std::size_t length)
{
    const std::vector<WCHAR> units = standinUtf16FromUtf8(text, length);
    return Utf16(units.begin(), units.end());
}

Utf16 fromUtf8(const char* text)
{
    return text ? fromUtf8(text, std::strlen(text)) : Utf16();
}

Utf16 fromWide(const WCHAR* text)
{
    Utf16 units;
    // A null pointer gives an empty string: RegOpenKeyExW then opens the base key again, and
    // RegQueryValueExW reads the value with the empty name.
    for (const WCHAR* p = text; p && *p != 0; ++p) {
        units += static_cast<char16_t>(*p);
    }
    return units;
}

// Splits at backslashes and drops empty parts, so "\A\\B\" gives A and B. A path without any
// component stands for HKEY_LOCAL_MACHINE.
std::vector<Utf16> pathComponents(const Utf16& path)
{
    std::vector<Utf16> components;
    Utf16 current;
    for (const char16_t unit : path) {
        if (unit == u'\\') {
            if (!current.empty()) {
                components.push_back(current);
            }
            current.clear();
        } else {
            current += unit;
        }
    }
    if (!current.empty()) {
        components.push_back(current);
    }
    return components;
}

std::vector<Utf16> pathComponents(const char* utf8Path)
{
    return pathComponents(fromUtf8(utf8Path));
}

// Builds the form in which paths are stored and compared: base SYSTEM and component Select give
// SYSTEM\SELECT. The base must be folded already; only the components are folded here.
FoldedName joinFolded(const FoldedName& base, const std::vector<Utf16>& components)
{
    FoldedName path = base;
    for (const Utf16& component : components) {
        if (!path.empty()) {
            path += u'\\';
        }
        path += folded(component);
    }
    return path;
}

// The first child whose folded name is not below the wanted one: the child itself if it exists,
// else the place to insert it. With children ALPHA and GAMMA, BETA gives position 1, before GAMMA.
// Callers must compare the name to tell the two cases apart.
auto childPosition(StandinNode& node, const FoldedName& foldedName)
{
    return std::lower_bound(
        node.children.begin(), node.children.end(), foldedName,
        [](const std::shared_ptr<StandinNode>& child, const FoldedName& wanted) { return child->key < wanted; });
}

std::shared_ptr<StandinNode> findChild(StandinNode& node, const Utf16& name)
{
    const FoldedName wanted = folded(name);
    const auto position = childPosition(node, wanted);
    return position != node.children.end() && (*position)->key == wanted ? *position : nullptr;
}

// Finds the child by identity, not by name. It must be in the list, since erasing the end iterator
// is undefined; callers pass what findChild returned under the same lock.
void eraseChild(StandinNode& parent, const std::shared_ptr<StandinNode>& child)
{
    parent.children.erase(std::find(parent.children.begin(), parent.children.end(), child));
}

// HKEY_LOCAL_MACHINE and every key down to the one at components; empty when
// that key is missing.
std::vector<StandinNode*> findChain(const std::vector<Utf16>& components)
{
    // Starting with the root means that an empty path gives a chain of one, so an empty chain can
    // only mean a missing key. The raw pointers hold as long as the caller keeps the lock and the
    // nodes stay owned.
    std::vector<StandinNode*> chain{state().root.get()};
    for (const Utf16& component : components) {
        std::shared_ptr<StandinNode> child = findChild(*chain.back(), component);
        if (!child) {
            return {};
        }
        chain.push_back(child.get());
    }
    return chain;
}

// Resolves a handle to its key; HKEY_LOCAL_MACHINE itself is always open.
const StandinKey* liveKey(HKEY key)
{
    static StandinKey localMachine{nullptr, FoldedName(), ~REGSAM{0}};
    if (key == HKEY_LOCAL_MACHINE) {
        // Set anew on each call because standinReset replaces the root. The static key is shared
        // by all callers and changed under the registry lock; its access has every bit set, so
        // access checks pass.
        localMachine.node = state().root;
        return &localMachine;
    }
    return state().openKeys.count(key) != 0 ? key : nullptr;
}

// chain.back() changed: its names (REG_NOTIFY_CHANGE_NAME: a subkey came or
// went, or the key itself was renamed) or its values
// (REG_NOTIFY_CHANGE_LAST_SET). Its own watches for that change fire, and
// those above it that cover their subtree; each fires once.
void fireWatches(const std::vector<StandinNode*>& chain, DWORD change)
{
    for (std::size_t depth = 0; depth < chain.size(); ++depth) {
        // Only the last node changed; the ones above it need a subtree watch. When a value of
        // SYSTEM\Select changes, a watch on SYSTEM fires if it covers the subtree and stays armed
        // if not.
        const bool changedHere = depth + 1 == chain.size();
        auto& watches = chain[depth]->watches;
        for (auto watch = watches.begin(); watch != watches.end();) {
            if ((watch->filter & change) != 0 && (changedHere || watch->subtree)) {
                signalStandinEvent(*watch->event);
                // erase returns the next watch, so only the other branch steps forward.
                watch = watches.erase(watch);
            } else {
                ++watch;
            }
        }
    }
}

// Windows refuses to create a key whose name is longer, with this error.
constexpr std::size_t maxKeyNameLength = 255;
constexpr LONG keyNameTooLong = ERROR_INVALID_PARAMETER;

// The subkey of that name below chain.back(), added (and the watches fired)
// if missing; chain then ends with it. Null for a name Windows refuses.
std::shared_ptr<StandinNode> childOrNew(std::vector<StandinNode*>& chain, const Utf16& name)
{
    StandinNode& node = *chain.back();
    std::shared_ptr<StandinNode> child = findChild(node, name);
    if (!child) {
        // Checked only for a name that is not there yet, and counted in UTF-16 units: 255 pass,
        // 256 are refused.
        if (name.size() > maxKeyNameLength) {
            return nullptr;
        }
        child = newNode(name);
        node.children.insert(childPosition(node, child->key), child);
        // Fired while chain still ends with the parent, because it is the parent's subkeys that
        // changed.
        fireWatches(chain, REG_NOTIFY_CHANGE_NAME);
    }
    chain.push_back(child.get());
    return child;
}

// The open key behind a handle, if it is still there and grants access.
LONG usableKey(HKEY key, REGSAM access, const StandinKey*& open)
{
    open = liveKey(key);
    if (!open) {
        return ERROR_INVALID_HANDLE;
    }
    // The handle keeps the node alive after its deletion, so the flag can still be read.
    if (open->node->deleted) {
        return ERROR_KEY_DELETED;
    }
    // Every requested right must be present: a handle opened with KEY_QUERY_VALUE alone is refused
    // KEY_ENUMERATE_SUB_KEYS.
    return (open->access & access) == access ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Calls a test's hook, taken under the lock and called outside it, so that it
// may change the registry.
template <typename Function, typename... Arguments>
void callHook(StandinState::Hook<Function> StandinState::*hook, Arguments... arguments)
{
    StandinState::Hook<Function> taken;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        taken = state().*hook;
    }
    if (taken.function) {
        // A hook that calls a control function locks the mutex itself, so calling it with the lock
        // held would deadlock.
        taken.function(arguments..., taken.context);
    }
}

template <typename Function>
void setHook(StandinState::Hook<Function> StandinState::*hook, Function function, void* context)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().*hook = StandinState::Hook<Function>{function, context};
}

// Counts a call; whether it is the one standinFailCall chose. Under the lock.
bool failsAsChosen(LONG& status)
{
    StandinState& registry = state();
    // After standinFailCall(3, e) the calls counted 1 and 2 pass, the third gets e and the fourth
    // passes again. A call counts even when it goes on to fail for another reason.
    if (++registry.calls != registry.failingCall) {
        return false;
    }
    status = registry.failingCallError;
    return true;
}

// An injected failure for a key: 0 takes it away.
template <typename Failures, typename Key> void setFailure(Failures& failures, const Key& key, LONG errorCode)
{
    if (errorCode == ERROR_SUCCESS) {
        // The entry has to go, not become 0: lookups return whatever is stored as the final
        // answer, so a stored 0 would make RegOpenKeyExW report success without giving out a
        // handle.
        failures.erase(key);
    } else {
        failures[key] = errorCode;
    }
}

} // namespace

extern "C" {

LONG RegOpenKeyExW(HKEY key, const WCHAR* subKey, DWORD /*options*/, REGSAM access, HKEY* result)
{
    if (!result) {
        return ERROR_INVALID_PARAMETER;
    }
    std::lock_guard<std::mutex> lock(state().mutex);
    if (LONG status = ERROR_SUCCESS; failsAsChosen(status)) {
        return status;
    }
    const StandinKey* base = liveKey(key);
    if (!base) {
        return ERROR_INVALID_HANDLE;
    }
    const std::vector<Utf16> components = pathComponents(fromWide(subKey));
    FoldedName foldedPath = joinFolded(base->foldedPath, components);
    // Looked up before the tree is searched, so an injected failure also works for a path that
    // does not exist.
    auto failure = state().openFailures.find(foldedPath);
    if (failure != state().openFailures.end()) {
        return failure->second;
    }
    auto granted = state().grantedOnly.find(foldedPath);
    // Tests for any right asked for beyond the granted ones: granted 1 and access 9 leave 8, so
    // the open is denied.
    if (granted != state().grantedOnly.end() && (access & ~granted->second) != 0) {
        return ERROR_ACCESS_DENIED;
    }
    std::shared_ptr<StandinNode> node = base->node;
    for (const Utf16& component : components) {
        node = findChild(*node, component);
        if (!node) {
            return ERROR_FILE_NOT_FOUND;
        }
    }
    // openKeys owns the new key from here on. The rights are kept as requested, for usableKey to
    // check on later calls.
    auto* opened = new StandinKey{node, std::move(foldedPath), access};
    state().openKeys.insert(opened);
    *result = opened;
    return ERROR_SUCCESS;
}

LONG RegEnumKeyExW(HKEY key, DWORD index, WCHAR* name, DWORD* nameLength, DWORD* /*reserved*/, WCHAR* className,
                   DWORD* classLength, FILETIME* lastWriteTime)
{
    // Runs before the lock and the handle check, so a key the hook deletes is already reported as
    // deleted by this same call.
    callHook(&StandinState::enumerationHook, index);
    std::lock_guard<std::mutex> lock(state().mutex);
    if (LONG status = ERROR_SUCCESS; failsAsChosen(status)) {
        return status;
    }
    const StandinKey* open = nullptr;
    if (const LONG status = usableKey(key, KEY_ENUMERATE_SUB_KEYS, open); status != ERROR_SUCCESS) {
        return status;
    }
    if (!name || !nameLength) {
        return ERROR_INVALID_PARAMETER;
    }
    // Keyed by index alone: the failure hits that index under every key, even past the last
    // subkey.
    auto failure = state().enumerationFailures.find(index);
    if (failure != state().enumerationFailures.end()) {
        return failure->second;
    }
    const auto& children = open->node->children;
    // The index is a position in the folded order at this moment, so a key added or deleted
    // between two calls shifts all that sort behind it.
    if (index >= children.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    const Utf16& childName = children[index]->name;
    // The buffer needs room for the terminator, but the length given back leaves it out: a name of
    // 5 units needs a length of at least 6 and returns 5. On ERROR_MORE_DATA the length stays as
    // the caller set it.
    if (childName.size() + 1 > *nameLength) {
        return ERROR_MORE_DATA;
    }
    std::copy(childName.begin(), childName.end(), name);
    name[childName.size()] = 0;
    *nameLength = static_cast<DWORD>(childName.size());
    if (className && classLength && *classLength > 0) {
        className[0] = '\0';
        *classLength = 0;
    }
    if (lastWriteTime) {
        *lastWriteTime = FILETIME{0, 0};
    }
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, const WCHAR* valueName, DWORD* /*reserved*/, DWORD* type, BYTE* data, DWORD* dataSize)
{
    callHook(&StandinState::queryHook);
    std::lock_guard<std::mutex> lock(state().mutex);
    if (LONG status = ERROR_SUCCESS; failsAsChosen(status)) {
        return status;
    }
    const StandinKey* open = nullptr;
    if (const LONG status = usableKey(key, KEY_QUERY_VALUE, open); status != ERROR_SUCCESS) {
        return status;
    }
    if (data && !dataSize) {
        return ERROR_INVALID_PARAMETER;
    }
    // Goes by the path the handle was opened with, and is checked on each query, so a failure
    // injected later also reaches handles already open.
    auto failure = state().queryFailures.find(open->foldedPath);
    if (failure != state().queryFailures.end()) {
        return failure->second;
    }
    const auto& values = open->node->values;
    auto found = values.find(folded(fromWide(valueName)));
    if (found == values.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    const StandinValue& value = found->second;
    const auto stored = static_cast<DWORD>(value.bytes.size());
    // Set ahead of the size checks, so a size query and ERROR_MORE_DATA report the type as well.
    if (type) {
        *type = value.type;
    }
    // Without a buffer this is a size query, which succeeds whatever size was passed in.
    if (!data) {
        if (dataSize) {
            *dataSize = stored;
        }
        return ERROR_SUCCESS;
    }
    // Nothing is copied in part: with 10 bytes stored and room for 4, the data stays untouched and
    // the size becomes 10, which a caller can use to retry. The query hook can make a value grow
    // between those two calls.
    if (stored > *dataSize) {
        *dataSize = stored;
        return ERROR_MORE_DATA;
    }
    // The wide function adds no terminator: the bytes go out as stored.
    std::copy(value.bytes.begin(), value.bytes.end(), data);
    // What lies past the data is undefined; make it visible to any reader
    // that goes beyond what it was told was read.
    std::fill(data + stored, data + *dataSize, static_cast<BYTE>('~'));
    *dataSize = stored;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
    // The predefined key is never in openKeys, so it has to be accepted here or closing it would
    // fail.
    if (key == HKEY_LOCAL_MACHINE) {
        return ERROR_SUCCESS;
    }
    std::lock_guard<std::mutex> lock(state().mutex);
    // Removed from the set before anything is read through it; of two threads closing the same
    // handle, one gets ERROR_INVALID_HANDLE.
    if (state().openKeys.erase(key) == 0) {
        return ERROR_INVALID_HANDLE;
    }
    // Watches armed through this handle are signalled and dropped, while those of other handles on
    // the same node stay. One left behind would hold a dangling key pointer.
    auto& watches = key->node->watches;
    for (auto watch = watches.begin(); watch != watches.end();) {
        if (watch->key == key) {
            signalStandinEvent(*watch->event);
            watch = watches.erase(watch);
        } else {
            ++watch;
        }
    }
    // Comes last because the key may be the final owner of a deleted node, whose watches the loop
    // above walks.
    delete key;
    return ERROR_SUCCESS;
}

LONG RegNotifyChangeKeyValue(HKEY key, BOOL watchSubtree, DWORD notifyFilter, HANDLE event, BOOL asynchronous)
{
    if (asynchronous == FALSE) {
        return ERROR_INVALID_PARAMETER;
    }
    // This check and the one before it precede failsAsChosen, so a call they refuse is not
    // counted.
    std::shared_ptr<StandinEvent> watchedEvent = standinEventOf(event);
    if (!watchedEvent) {
        return ERROR_INVALID_HANDLE;
    }
    std::lock_guard<std::mutex> lock(state().mutex);
    if (LONG status = ERROR_SUCCESS; failsAsChosen(status)) {
        return status;
    }
    const StandinKey* open = liveKey(key);
    // HKEY_LOCAL_MACHINE resolves to one shared key that is never closed, so no watch is attached
    // to it.
    if (!open || key == HKEY_LOCAL_MACHINE) {
        return ERROR_INVALID_HANDLE;
    }
    if ((open->access & KEY_NOTIFY) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    // fireWatches is called with these two flags only. A filter without either succeeds but stores
    // no watch, as nothing could fire it.
    if ((notifyFilter & (REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET)) != 0) {
        open->node->watches.push_back(StandinWatch{open, std::move(watchedEvent), watchSubtree != FALSE, notifyFilter});
    }
    return ERROR_SUCCESS;
}

void standinReset()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    // Handles still open keep their old nodes and stay in openKeys, so they can be used and closed
    // afterwards, but they no longer see the new tree.
    state().root = freshLocalMachine();
    state().openFailures.clear();
    state().queryFailures.clear();
    state().grantedOnly.clear();
    state().enumerationFailures.clear();
    state().enumerationHook = {};
    state().queryHook = {};
    state().calls = 0;
    state().failingCall = 0;
    resetStandinCodePage();
    resetStandinEventsAndClock();
}

std::int32_t standinCreateKey(const char* path)
{
    const Utf16 units = fromUtf8(path);
    // No lock is taken here, because the UTF-16 function takes it.
    return standinCreateKeyUtf16(units.data(), units.size());
}

std::int32_t standinCreateKeyUtf16(const char16_t* path, std::size_t length)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    std::vector<StandinNode*> chain{state().root.get()};
    for (const Utf16& component : pathComponents(Utf16(path, length))) {
        // Each step extends chain by one key, so the next component lands below it. A refused name
        // ends the walk but leaves the parents created before it in place.
        if (!childOrNew(chain, component)) {
            return keyNameTooLong;
        }
    }
    return ERROR_SUCCESS;
}

std::int32_t standinCreateKeyWithValueBytes(const char* parentPath, const char* name, std::size_t nameLength,
                                            const char* valueName, std::uint32_t type, const unsigned char* data,
                                            std::size_t size)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    std::vector<StandinNode*> chain = findChain(pathComponents(parentPath));
    if (chain.empty()) {
        return ERROR_FILE_NOT_FOUND;
    }
    // The name goes in whole, without being split, so a backslash or NUL in it becomes part of the
    // key's name.
    std::shared_ptr<StandinNode> child = childOrNew(chain, fromUtf8(name, nameLength));
    if (!child) {
        return keyNameTooLong;
    }
    child->values[folded(fromUtf8(valueName))] = StandinValue{type, std::vector<BYTE>(data, data + size)};
    // chain now ends with the child. A new child thus causes two changes: a name change at the
    // parent, fired by childOrNew, then a value change at the child.
    fireWatches(chain, REG_NOTIFY_CHANGE_LAST_SET);
    return ERROR_SUCCESS;
}

std::int32_t standinDeleteKey(const char* path)
{
    const Utf16 units = fromUtf8(path);
    return standinDeleteKeyUtf16(units.data(), units.size());
}

std::int32_t standinDeleteKeyUtf16(const char16_t* path, std::size_t length)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    std::vector<Utf16> components = pathComponents(Utf16(path, length));
    // An empty path means HKEY_LOCAL_MACHINE, which has no parent to be removed from.
    if (components.empty()) {
        return ERROR_ACCESS_DENIED;
    }
    // A copy, since pop_back destroys the original. The remaining components lead to the parent,
    // where the change is reported.
    const Utf16 name = components.back();
    components.pop_back();
    std::vector<StandinNode*> chain = findChain(components);
    std::shared_ptr<StandinNode> node = chain.empty() ? nullptr : findChild(*chain.back(), name);
    if (!node) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (!node->children.empty()) {
        return ERROR_ACCESS_DENIED;
    }
    // Handles still open share this node, and the flag is how usableKey tells them that the key is
    // gone.
    node->deleted = true;
    eraseChild(*chain.back(), node);
    fireWatches(chain, REG_NOTIFY_CHANGE_NAME);
    return ERROR_SUCCESS;
}

std::int32_t standinRenameKey(const char* path, const char* newName)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    std::vector<Utf16> components = pathComponents(path);
    std::vector<StandinNode*> chain = findChain(components);
    // An empty path yields a chain holding just the root, so it must be turned away before
    // chain.size() - 2 below, which would wrap around.
    if (components.empty() || chain.empty()) {
        return ERROR_FILE_NOT_FOUND;
    }
    StandinNode& parent = *chain[chain.size() - 2];
    const Utf16 name = fromUtf8(newName);
    // The search also finds the key being renamed, so a new name that differs only in case is
    // refused.
    if (findChild(parent, name)) {
        return ERROR_ACCESS_DENIED;
    }
    std::shared_ptr<StandinNode> node = findChild(parent, components.back());
    // Taken out before its key changes and put back at the new position; changing it in place
    // would break the sorted order findChild relies on. The shared pointer keeps the node alive in
    // between.
    eraseChild(parent, node);
    node->name = name;
    node->key = folded(name);
    parent.children.insert(childPosition(parent, node->key), node);
    // The node moved within the list but kept its address, so chain is still valid and ends with
    // the renamed key.
    fireWatches(chain, REG_NOTIFY_CHANGE_NAME);
    return ERROR_SUCCESS;
}

void standinFailEnumeration(std::uint32_t index, std::int32_t errorCode)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    setFailure(state().enumerationFailures, index, errorCode);
}

// Applies when a key is opened: handles already open keep their rights. The path need not exist.
void standinGrantOnly(const char* path, std::uint32_t rights)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    const FoldedName key = joinFolded(FoldedName(), pathComponents(path));
    if (rights == 0) {
        state().grantedOnly.erase(key);
    } else {
        state().grantedOnly[key] = rights;
    }
}

void standinFailQuery(const char* path, std::int32_t errorCode)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    setFailure(state().queryFailures, joinFolded(FoldedName(), pathComponents(path)), errorCode);
}

void standinFailCall(std::uint32_t n, std::int32_t errorCode)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    // Counting starts over, so n is relative to this call and standinCallCount begins again at 0.
    state().calls = 0;
    state().failingCall = n;
    state().failingCallError = errorCode;
}

std::uint32_t standinCallCount()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().calls;
}

void standinSetEnumerationHook(StandinEnumerationHook hook, void* context)
{
    setHook(&StandinState::enumerationHook, hook, context);
}

void standinSetQueryHook(StandinQueryHook hook, void* context)
{
    setHook(&StandinState::queryHook, hook, context);
}

std::int32_t standinSetValue(const char* path, const char* valueName, std::uint32_t type, const unsigned char* data,
                             std::size_t size)
{
    const Utf16 pathUnits = fromUtf8(path);
    const Utf16 nameUnits = fromUtf8(valueName);
    return standinSetValueUtf16(pathUnits.data(), pathUnits.size(), nameUnits.data(), nameUnits.size(), type, data,
                                size);
}

std::int32_t standinSetValueUtf16(const char16_t* path, std::size_t pathLength, const char16_t* valueName,
                                  std::size_t valueNameLength, std::uint32_t type, const unsigned char* data,
                                  std::size_t size)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    const std::vector<StandinNode*> chain = findChain(pathComponents(Utf16(path, pathLength)));
    if (chain.empty()) {
        return ERROR_FILE_NOT_FOUND;
    }
    // Adds the value or replaces both its type and its bytes. The watches fire even if the new
    // content equals the old.
    chain.back()->values[folded(Utf16(valueName, valueNameLength))] =
        StandinValue{type, std::vector<BYTE>(data, data + size)};
    fireWatches(chain, REG_NOTIFY_CHANGE_LAST_SET);
    return ERROR_SUCCESS;
}

void standinFailOpen(const char* path, std::int32_t errorCode)
{
    const Utf16 units = fromUtf8(path);
    standinFailOpenUtf16(units.data(), units.size(), errorCode);
}

void standinFailOpenUtf16(const char16_t* path, std::size_t length, std::int32_t errorCode)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    // An empty base gives the same full path that RegOpenKeyExW builds from a handle, so a failure
    // set for A\B also hits opening B relative to a handle on A.
    setFailure(state().openFailures, joinFolded(FoldedName(), pathComponents(Utf16(path, length))), errorCode);
}

std::size_t standinOpenHandleCount()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    // HKEY_LOCAL_MACHINE is never counted, and standinReset closes nothing, so a handle left open
    // before it still counts.
    return state().openKeys.size();
}

} // extern "C"
