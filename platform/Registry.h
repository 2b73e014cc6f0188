#pragma once
// The settings store in place of the Windows registry, shaped like the TRegistry class the program's
// windows and services are written against.
//
// Each hive is one JSON file under $XDG_CONFIG_HOME/Mirvalo/ (~/.config/Mirvalo/ without it):
// "CurrentUser.json" and "LocalMachine.json". Key and value names are case-insensitive and keep the
// case they were first written with. Reads never create a key or a file; every write is on disk
// (temporary file, fsync, rename) before the call returns, so a crash leaves the old or the new file.
// Other TRegistry objects and other processes see a write at their next access.
#include "platform/Exception.h"

#include <QString>
#include <QStringList>

enum class TRegistryHive { CurrentUser, LocalMachine };

// Type of a stored value; integers are 32-bit, Booleans are stored as integers.
enum class TRegDataType { rdUnknown, rdString, rdInteger, rdFloat };

class ERegistryException : public Exception {
public:
  using Exception::Exception;
};

class TRegistry {
public:
  explicit TRegistry(TRegistryHive root = TRegistryHive::CurrentUser);

  TRegistryHive RootKey() const { return root_; }
  // Changing the hive closes the open key.
  void SetRootKey(TRegistryHive root);

  // Key paths use "\" separators; a leading "\" is absolute, otherwise relative to the open key.
  // OpenKey gives false when the key is absent and canCreate is false; the open key is then unchanged.
  bool OpenKey(const QString &key, bool canCreate);
  bool OpenKeyReadOnly(const QString &key);
  void CloseKey();
  // The open key's path without a leading "\" ("" for the hive's root).
  QString CurrentPath() const;
  bool ReadOnly() const { return readOnly_; }

  bool KeyExists(const QString &key) const;
  bool HasSubKeys() const;
  bool ValueExists(const QString &name) const;
  TRegDataType GetDataType(const QString &name) const;

  // A missing value reads as ""; a value of another type throws.
  QString ReadString(const QString &name) const;
  void WriteString(const QString &name, const QString &value);
  // These throw ERegistryException when the value is missing or of another type.
  int ReadInteger(const QString &name) const;
  void WriteInteger(const QString &name, int value);
  bool ReadBool(const QString &name) const;
  void WriteBool(const QString &name, bool value);
  double ReadFloat(const QString &name) const;
  void WriteFloat(const QString &name, double value);

  bool DeleteValue(const QString &name);
  // Deletes the key with all its sub-keys; false when it does not exist.
  bool DeleteKey(const QString &key);
  // Copies a key with its values and sub-keys to newKey (which must not exist), deleting the old key
  // when deleteOld is set. Both paths follow the OpenKey rules.
  bool MoveKey(const QString &oldKey, const QString &newKey, bool deleteOld);

  // Sub-keys and value names of the open key, in their stored case and order.
  QStringList GetKeyNames() const;
  QStringList GetValueNames() const;

  // The file that holds a hive (for diagnostics and tests).
  static QString HiveFileName(TRegistryHive hive);

private:
  QStringList Resolve(const QString &key) const;
  void CheckWritable(const QString &what) const;

  TRegistryHive root_;
  QStringList path_;  // components of the open key as the caller wrote them
  bool readOnly_ = false;
};
