#include "platform/standin/code_page_standin.h"
#include "platform/standin/event_standin.h"
#include "platform/standin/registry_standin_control.h"
#include "platform/standin/winreg_standin.h"
#include "platform/registry_types.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

// An in-memory HKEY_LOCAL_MACHINE that answers the five calls as the Windows
// registry does: names compared as characters (decoded from the ANSI code
// page) upper-cased by the system's case table, so looked up without regard
// to case and enumerated in that order with their stored case; values
// returned byte for byte; watches signalled as Wine signals them.
// Wine orders the six characters between Z and a ([ \ ] ^ _ `) by their
// lower case, behind the letters; Windows by upper case, ahead of them. The
// stand-in follows Windows.

// A name as the registry compares it: UTF-16, upper-cased.
using FoldedName = std::u16string;

struct StandinValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};

struct StandinWatch {
    const StandinKey* key;
    std::shared_ptr<StandinEvent> event;
    bool subtree;
};

struct StandinNode {
    std::string name; // the bytes the single-byte functions give
    FoldedName key;   // what it is compared and ordered by
    // A key whose name the code page cannot hold: enumerated under the
    // single-byte name Windows would give (a look-alike, or '?'s), which
    // opens some other key or none, never this one.
    bool lookAlike = false;
    bool deleted = false;
    std::vector<StandinWatch> watches;
    std::vector<std::shared_ptr<StandinNode>> children; // sorted by folded name
    std::map<FoldedName, StandinValue> values;          // keyed by folded name
};

struct StandinKey {
    std::shared_ptr<StandinNode> node;
    FoldedName foldedPath;
    REGSAM access;
};

namespace {

std::shared_ptr<StandinNode> newNode(const std::string& name);

// As on every Windows machine, the Services key is there from the start.
std::shared_ptr<StandinNode> freshLocalMachine()
{
    auto root = std::make_shared<StandinNode>();
    std::shared_ptr<StandinNode> node = root;
    for (const char* name : {"SYSTEM", "CurrentControlSet", "Services"}) {
        auto child = newNode(name);
        node->children.push_back(child);
        node = child;
    }
    return root;
}

struct StandinState {
    std::mutex mutex;
    std::shared_ptr<StandinNode> root = freshLocalMachine();
    std::map<FoldedName, LONG> openFailures;  // keyed by folded path
    std::map<FoldedName, LONG> queryFailures; // keyed by folded path
    std::map<DWORD, LONG> enumerationFailures; // keyed by index
    std::unordered_set<StandinKey*> openKeys;
    StandinEnumerationHook enumerationHook = nullptr;
    void* enumerationContext = nullptr;
};

StandinState& state()
{
    static StandinState instance;
    return instance;
}

// Windows turns a name into characters before it compares it, and compares
// them upper-cased with its case table: é and É are one name, ß and SS two.
FoldedName folded(const std::string& name)
{
    FoldedName key(name.size(), u'\0');
    const std::size_t units =
        standinFoldName(name.data(), name.size(), reinterpret_cast<std::uint16_t*>(key.data()), key.size());
    key.resize(units);
    return key;
}

std::shared_ptr<StandinNode> newNode(const std::string& name)
{
    auto node = std::make_shared<StandinNode>();
    node->name = name;
    node->key = folded(name);
    return node;
}

std::vector<std::string> pathComponents(const char* path)
{
    std::vector<std::string> components;
    std::string current;
    for (const char* p = path ? path : ""; *p != '\0'; ++p) {
        if (isStandinLeadByte(static_cast<unsigned char>(*p)) && p[1] != '\0') {
            current += *p++;
            current += *p;
        } else if (*p == '\\') {
            if (!current.empty()) {
                components.push_back(current);
            }
            current.clear();
        } else {
            current += *p;
        }
    }
    if (!current.empty()) {
        components.push_back(current);
    }
    return components;
}

FoldedName joinFolded(const FoldedName& base, const std::vector<std::string>& components)
{
    FoldedName path = base;
    for (const std::string& component : components) {
        if (!path.empty()) {
            path += u'\\';
        }
        path += folded(component);
    }
    return path;
}

auto childPosition(StandinNode& node, const FoldedName& foldedName)
{
    return std::lower_bound(node.children.begin(), node.children.end(), foldedName,
                            [](const std::shared_ptr<StandinNode>& child, const FoldedName& wanted) {
                                return child->key < wanted;
                            });
}

// The key of that name; a look-alike of the same name is not it.
std::shared_ptr<StandinNode> findChild(StandinNode& node, const std::string& name)
{
    const FoldedName wanted = folded(name);
    for (auto position = childPosition(node, wanted);
         position != node.children.end() && (*position)->key == wanted; ++position) {
        if (!(*position)->lookAlike) {
            return *position;
        }
    }
    return nullptr;
}

void eraseChild(StandinNode& parent, const std::shared_ptr<StandinNode>& child)
{
    parent.children.erase(std::find(parent.children.begin(), parent.children.end(), child));
}

// HKEY_LOCAL_MACHINE and every key down to the one at components; empty when
// that key is missing.
std::vector<StandinNode*> findChain(const std::vector<std::string>& components)
{
    std::vector<StandinNode*> chain{state().root.get()};
    for (const std::string& component : components) {
        std::shared_ptr<StandinNode> child = findChild(*chain.back(), component);
        if (!child) {
            return {};
        }
        chain.push_back(child.get());
    }
    return chain;
}

std::shared_ptr<StandinNode> findPath(const std::vector<std::string>& components)
{
    std::shared_ptr<StandinNode> node = state().root;
    for (const std::string& component : components) {
        node = findChild(*node, component);
        if (!node) {
            return nullptr;
        }
    }
    return node;
}

// Resolves a handle to its key; HKEY_LOCAL_MACHINE itself is always open.
const StandinKey* liveKey(HKEY key)
{
    static StandinKey localMachine{nullptr, FoldedName(), ~REGSAM{0}};
    if (key == HKEY_LOCAL_MACHINE) {
        localMachine.node = state().root;
        return &localMachine;
    }
    return state().openKeys.count(key) != 0 ? key : nullptr;
}

// The names below chain.back() changed (a subkey came or went, or the key
// itself was renamed): its own watches fire, and the watches above it that
// cover their subtree; each fires once.
void fireWatches(const std::vector<StandinNode*>& chain)
{
    for (std::size_t depth = 0; depth < chain.size(); ++depth) {
        const bool changedHere = depth + 1 == chain.size();
        auto& watches = chain[depth]->watches;
        for (auto watch = watches.begin(); watch != watches.end();) {
            if (changedHere || watch->subtree) {
                signalStandinEvent(*watch->event);
                watch = watches.erase(watch);
            } else {
                ++watch;
            }
        }
    }
}

// The subkey of that name below chain.back(), added (and the watches fired)
// if missing; chain then ends with it.
std::shared_ptr<StandinNode> childOrNew(std::vector<StandinNode*>& chain, const std::string& name)
{
    StandinNode& node = *chain.back();
    std::shared_ptr<StandinNode> child = findChild(node, name);
    if (!child) {
        child = newNode(name);
        node.children.insert(childPosition(node, child->key), child);
        fireWatches(chain);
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
    if (open->node->deleted) {
        return ERROR_KEY_DELETED;
    }
    return (open->access & access) == access ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}



// An injected failure for a key: 0 takes it away.
template <typename Failures, typename Key> void setFailure(Failures& failures, const Key& key, LONG errorCode)
{
    if (errorCode == ERROR_SUCCESS) {
        failures.erase(key);
    } else {
        failures[key] = errorCode;
    }
}

} // namespace

extern "C" {

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD /*options*/, REGSAM access, HKEY* result)
{
    if (!result) {
        return ERROR_INVALID_PARAMETER;
    }
    std::lock_guard<std::mutex> lock(state().mutex);
    const StandinKey* base = liveKey(key);
    if (!base) {
        return ERROR_INVALID_HANDLE;
    }
    const std::vector<std::string> components = pathComponents(subKey);
    FoldedName foldedPath = joinFolded(base->foldedPath, components);
    auto failure = state().openFailures.find(foldedPath);
    if (failure != state().openFailures.end()) {
        return failure->second;
    }
    std::shared_ptr<StandinNode> node = base->node;
    for (const std::string& component : components) {
        node = findChild(*node, component);
        if (!node) {
            return ERROR_FILE_NOT_FOUND;
        }
    }
    auto* opened = new StandinKey{node, std::move(foldedPath), access};
    state().openKeys.insert(opened);
    *result = opened;
    return ERROR_SUCCESS;
}

LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* /*reserved*/, char* className,
                   DWORD* classLength, FILETIME* lastWriteTime)
{
    StandinEnumerationHook hook = nullptr;
    void* hookContext = nullptr;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        hook = state().enumerationHook;
        hookContext = state().enumerationContext;
    }
    if (hook) {
        hook(index, hookContext);
    }
    std::lock_guard<std::mutex> lock(state().mutex);
    const StandinKey* open = nullptr;
    if (const LONG status = usableKey(key, KEY_ENUMERATE_SUB_KEYS, open); status != ERROR_SUCCESS) {
        return status;
    }
    if (!name || !nameLength) {
        return ERROR_INVALID_PARAMETER;
    }
    auto failure = state().enumerationFailures.find(index);
    if (failure != state().enumerationFailures.end()) {
        return failure->second;
    }
    const auto& children = open->node->children;
    if (index >= children.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    const std::string& childName = children[index]->name;
    if (childName.size() + 1 > *nameLength) {
        return ERROR_MORE_DATA;
    }
    std::memcpy(name, childName.c_str(), childName.size() + 1);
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

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* /*reserved*/, DWORD* type, BYTE* data, DWORD* dataSize)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    const StandinKey* open = nullptr;
    if (const LONG status = usableKey(key, KEY_QUERY_VALUE, open); status != ERROR_SUCCESS) {
        return status;
    }
    if (data && !dataSize) {
        return ERROR_INVALID_PARAMETER;
    }
    auto failure = state().queryFailures.find(open->foldedPath);
    if (failure != state().queryFailures.end()) {
        return failure->second;
    }
    const auto& values = open->node->values;
    auto found = values.find(folded(valueName ? valueName : ""));
    if (found == values.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    const StandinValue& value = found->second;
    // A string value stored without its terminator is returned with one
    // where the buffer has room for it, and as it is where the buffer holds
    // exactly its bytes (Wine's A function does both).
    const bool unterminated = isRegistryStringType(value.type) && (value.bytes.empty() || value.bytes.back() != 0);
    const auto stored = static_cast<DWORD>(value.bytes.size());
    const DWORD needed = stored + (unterminated ? 1 : 0);
    if (type) {
        *type = value.type;
    }
    if (!data) {
        if (dataSize) {
            *dataSize = needed;
        }
        return ERROR_SUCCESS;
    }
    if (stored > *dataSize) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    const bool addTerminator = unterminated && *dataSize > stored;
    const DWORD size = stored + (addTerminator ? 1 : 0);
    std::copy(value.bytes.begin(), value.bytes.end(), data);
    if (addTerminator) {
        data[value.bytes.size()] = 0;
    }
    // What lies past the data is undefined; make it visible to any reader
    // that goes beyond what it was told was read.
    std::fill(data + size, data + *dataSize, static_cast<BYTE>('~'));
    *dataSize = size;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
    if (key == HKEY_LOCAL_MACHINE) {
        return ERROR_SUCCESS;
    }
    std::lock_guard<std::mutex> lock(state().mutex);
    if (state().openKeys.erase(key) == 0) {
        return ERROR_INVALID_HANDLE;
    }
    auto& watches = key->node->watches;
    for (auto watch = watches.begin(); watch != watches.end();) {
        if (watch->key == key) {
            signalStandinEvent(*watch->event);
            watch = watches.erase(watch);
        } else {
            ++watch;
        }
    }
    delete key;
    return ERROR_SUCCESS;
}

LONG RegNotifyChangeKeyValue(HKEY key, BOOL watchSubtree, DWORD notifyFilter, HANDLE event, BOOL asynchronous)
{
    if (asynchronous == FALSE) {
        return ERROR_INVALID_PARAMETER;
    }
    std::shared_ptr<StandinEvent> watchedEvent = standinEventOf(event);
    if (!watchedEvent) {
        return ERROR_INVALID_HANDLE;
    }
    std::lock_guard<std::mutex> lock(state().mutex);
    const StandinKey* open = liveKey(key);
    if (!open || key == HKEY_LOCAL_MACHINE) {
        return ERROR_INVALID_HANDLE;
    }
    if ((open->access & KEY_NOTIFY) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    if ((notifyFilter & REG_NOTIFY_CHANGE_NAME) != 0) {
        open->node->watches.push_back(StandinWatch{open, std::move(watchedEvent), watchSubtree != FALSE});
    }
    return ERROR_SUCCESS;
}

void standinReset()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().root = freshLocalMachine();
    state().openFailures.clear();
    state().queryFailures.clear();
    state().enumerationFailures.clear();
    state().enumerationHook = nullptr;
    state().enumerationContext = nullptr;
    resetStandinCodePage();
}

std::int32_t standinCreateKey(const char* path)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    std::vector<StandinNode*> chain{state().root.get()};
    for (const std::string& component : pathComponents(path)) {
        childOrNew(chain, component);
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
    std::shared_ptr<StandinNode> child = childOrNew(chain, std::string(name, nameLength));
    child->values[folded(valueName ? valueName : "")] = StandinValue{type, std::vector<BYTE>(data, data + size)};
    return ERROR_SUCCESS;
}

std::int32_t standinDeleteKey(const char* path)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    std::vector<std::string> components = pathComponents(path);
    if (components.empty()) {
        return ERROR_ACCESS_DENIED;
    }
    const std::string name = components.back();
    components.pop_back();
    std::vector<StandinNode*> chain = findChain(components);
    std::shared_ptr<StandinNode> node = chain.empty() ? nullptr : findChild(*chain.back(), name);
    if (!node) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (!node->children.empty()) {
        return ERROR_ACCESS_DENIED;
    }
    node->deleted = true;
    eraseChild(*chain.back(), node);
    fireWatches(chain);
    return ERROR_SUCCESS;
}

std::int32_t standinRenameKey(const char* path, const char* newName)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    std::vector<std::string> components = pathComponents(path);
    std::vector<StandinNode*> chain = findChain(components);
    if (components.empty() || chain.empty()) {
        return ERROR_FILE_NOT_FOUND;
    }
    StandinNode& parent = *chain[chain.size() - 2];
    if (findChild(parent, newName)) {
        return ERROR_ACCESS_DENIED;
    }
    std::shared_ptr<StandinNode> node = findChild(parent, components.back());
    eraseChild(parent, node);
    node->name = newName;
    node->key = folded(newName);
    parent.children.insert(childPosition(parent, node->key), node);
    fireWatches(chain);
    return ERROR_SUCCESS;
}

std::int32_t standinCreateLookAlikeKey(const char* parentPath, const char* seenAs, const char* valueName,
                                       std::uint32_t type, const unsigned char* data, std::size_t size)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    std::vector<StandinNode*> chain = findChain(pathComponents(parentPath));
    if (chain.empty()) {
        return ERROR_FILE_NOT_FOUND;
    }
    StandinNode& parent = *chain.back();
    auto node = newNode(seenAs);
    node->lookAlike = true;
    node->values[folded(valueName ? valueName : "")] = StandinValue{type, std::vector<BYTE>(data, data + size)};
    // Behind any key of the same name: the real name sorts after it.
    auto position = std::upper_bound(parent.children.begin(), parent.children.end(), node->key,
                                     [](const FoldedName& wanted, const std::shared_ptr<StandinNode>& child) {
                                         return wanted < child->key;
                                     });
    parent.children.insert(position, node);
    fireWatches(chain);
    return ERROR_SUCCESS;
}

void standinFailEnumeration(std::uint32_t index, std::int32_t errorCode)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    setFailure(state().enumerationFailures, index, errorCode);
}

void standinFailQuery(const char* path, std::int32_t errorCode)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    setFailure(state().queryFailures, joinFolded(FoldedName(), pathComponents(path)), errorCode);
}

void standinSetEnumerationHook(StandinEnumerationHook hook, void* context)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().enumerationHook = hook;
    state().enumerationContext = context;
}

std::int32_t standinSetValue(const char* path, const char* valueName, std::uint32_t type, const unsigned char* data,
                             std::size_t size)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    std::shared_ptr<StandinNode> node = findPath(pathComponents(path));
    if (!node) {
        return ERROR_FILE_NOT_FOUND;
    }
    node->values[folded(valueName ? valueName : "")] = StandinValue{type, std::vector<BYTE>(data, data + size)};
    return ERROR_SUCCESS;
}

void standinFailOpen(const char* path, std::int32_t errorCode)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    setFailure(state().openFailures, joinFolded(FoldedName(), pathComponents(path)), errorCode);
}

std::size_t standinOpenHandleCount()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().openKeys.size();
}

} // extern "C"
