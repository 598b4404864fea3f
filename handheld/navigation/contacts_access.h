// The handheld's contacts as plain records, for the contact dialog. One connection with the contacts store per
// process, made on first use and shared through counted references whose counts live in the contacts' own block
// pool; a process-wide reference keeps it open until the program ends (ReleaseProcessReference). The store is the
// layer's stand-in file (platform/devices/contacts_store.h); it is read afresh at every ReadAll, so contacts added
// while the program runs are read and deleted ones are simply absent. Only the UI thread opens, reads and releases.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/com_results.h"

class BlockPool;

// One contact as read: twenty texts. 1 company; 9 first name; 10 last name; 11-13 street, postal code and city of
// the address with the company; 14-16 of the second address; 17-19 of the third; 4-8 empty; 0, 2, 3 unused.
struct ContactRecord {
  std::array<std::u16string, 20> texts;
};

class ContactsConnection {
 public:
  // Opens the store. One that cannot be opened leaves the connection empty: count 0, ReadAll appends nothing.
  ContactsConnection();
  virtual ~ContactsConnection();
  ContactsConnection(const ContactsConnection&) = delete;
  ContactsConnection& operator=(const ContactsConnection&) = delete;

  // Appends one record per contact of the store as it is now, in its order; writes the count to the debug log.
  // False when the store, open at the start, can no longer be read (nothing appended).
  virtual bool ReadAll(std::vector<ContactRecord>& records);

  bool IsOpen() const { return m_open; }
  // The number of contacts when the connection was opened.
  int32_t Count() const { return m_count; }

 private:
  bool m_open = false;
  int32_t m_count = 0;
};

// The registration of the contacts application's library: no such library exists here, so it answers E_FAIL and
// the opening goes on, as it does on a device without the library.
HRESULT RegisterContactsStore();

// A counted reference to the process's connection.
class ContactsReference {
 public:
  ContactsReference() = default;
  ContactsReference(const ContactsReference& other);
  ContactsReference& operator=(const ContactsReference& other);
  ContactsReference(ContactsReference&& other) noexcept;
  ContactsReference& operator=(ContactsReference&& other) noexcept;
  ~ContactsReference();

  ContactsConnection* operator->() const { return m_connection; }
  ContactsConnection* Get() const { return m_connection; }
  explicit operator bool() const { return m_connection != nullptr; }
  // Drops this reference; the connection goes with the last one.
  void Reset();

 private:
  friend class ContactsAccess;
  ContactsReference(ContactsConnection* connection, uintptr_t* count);

  ContactsConnection* m_connection = nullptr;
  uintptr_t* m_count = nullptr;
};

class ContactsAccess {
 public:
  // One more reference to the process's connection, made (and kept by the process) on first use.
  static ContactsReference Open();
  static void Release(ContactsReference& reference) { reference.Reset(); }
  // The program's end: drops the process's own reference, which ends the connection once callers let go.
  static void ReleaseProcessReference();
  // The pool the connection's count block comes from (the contacts' own).
  static BlockPool& Pool();
};
