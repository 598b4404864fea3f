#include "handheld/navigation/contacts_access.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "handheld/navigation/block_pool.h"
#include "platform/devices/contacts_store.h"
#include "platform/kernel/debug.h"

namespace {

// The store's texts that a contact record carries; 4 to 8 are set empty, 0, 2 and 3 left empty.
constexpr int kCopiedTexts[] = {1, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

ContactsReference& ProcessReference() {
  // The pool is made first, so it outlives the reference if the program ends without letting it go.
  ContactsAccess::Pool();
  static ContactsReference reference;
  return reference;
}

// Guards the process's own reference: the first two openers on different threads must not each make a connection.
std::mutex& ProcessReferenceLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

HRESULT RegisterContactsStore() { return E_FAIL; }

ContactsConnection::ContactsConnection() {
  RegisterContactsStore();  // its result changes nothing, as on a device without the library
  std::vector<platform::ContactTexts> contacts;
  m_open = platform::ReadContactsStore(contacts);
  m_count = m_open ? static_cast<int32_t>(contacts.size()) : 0;
}

ContactsConnection::~ContactsConnection() = default;

bool ContactsConnection::ReadAll(std::vector<ContactRecord>& records) {
  if (!m_open) return true;
  std::vector<platform::ContactTexts> contacts;
  if (!platform::ReadContactsStore(contacts)) {
    OutputDebugStringA("contacts: the store can no longer be read");
    return false;
  }
  records.reserve(records.size() + contacts.size());
  for (platform::ContactTexts& texts : contacts) {
    ContactRecord record;
    for (int index : kCopiedTexts) record.texts[static_cast<size_t>(index)] = std::move(texts[static_cast<size_t>(index)]);
    records.push_back(std::move(record));
  }
  char line[64];
  std::snprintf(line, sizeof line, "contacts: %zu read", contacts.size());
  OutputDebugStringA(line);
  return true;
}

ContactsReference::ContactsReference(ContactsConnection* connection, uintptr_t* count)
    : m_connection(connection), m_count(count) {
  std::atomic_ref<uintptr_t>(*m_count).fetch_add(1);
}

ContactsReference::ContactsReference(const ContactsReference& other)
    : m_connection(other.m_connection), m_count(other.m_count) {
  if (m_count != nullptr) std::atomic_ref<uintptr_t>(*m_count).fetch_add(1);
}

ContactsReference& ContactsReference::operator=(const ContactsReference& other) {
  if (this != &other) {
    ContactsReference copy(other);
    *this = std::move(copy);
  }
  return *this;
}

ContactsReference::ContactsReference(ContactsReference&& other) noexcept
    : m_connection(other.m_connection), m_count(other.m_count) {
  other.m_connection = nullptr;
  other.m_count = nullptr;
}

ContactsReference& ContactsReference::operator=(ContactsReference&& other) noexcept {
  if (this != &other) {
    Reset();
    m_connection = other.m_connection;
    m_count = other.m_count;
    other.m_connection = nullptr;
    other.m_count = nullptr;
  }
  return *this;
}

ContactsReference::~ContactsReference() { Reset(); }

void ContactsReference::Reset() {
  if (m_count == nullptr) return;
  uintptr_t* count = m_count;
  ContactsConnection* connection = m_connection;
  m_count = nullptr;
  m_connection = nullptr;
  // References are copied and dropped on the UI thread and on workers: the count block's word is counted atomically.
  if (std::atomic_ref<uintptr_t>(*count).fetch_sub(1) == 1) {
    delete connection;
    ContactsAccess::Pool().Free(count);
  }
}

BlockPool& ContactsAccess::Pool() {
  static BlockPool pool;
  return pool;
}

ContactsReference ContactsAccess::Open() {
  std::lock_guard<std::mutex> guard(ProcessReferenceLock());
  ContactsReference& process = ProcessReference();
  if (!process) {
    uintptr_t* count = Pool().Alloc();
    *count = 0;
    process = ContactsReference(new ContactsConnection(), count);
  }
  return process;
}

void ContactsAccess::ReleaseProcessReference() {
  std::lock_guard<std::mutex> guard(ProcessReferenceLock());
  ProcessReference().Reset();
}
