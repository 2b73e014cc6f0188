#pragma once
// Secrets of the installation (the file server's password, tokens, keys), kept apart from the
// settings in $XDG_CONFIG_HOME/Mirvalo/Secrets.json (~/.config without it), a file only its owner
// may read or write (mode 0600). A secret is never logged, shown or put into a message; a missing
// one reads as empty and the feature that needs it says that it is not set.
#include <QString>

// The stored secret of a name (case-insensitive), or "" when there is none.
QString SecretGet(const QString &name);
// Stores a secret; an empty value removes it. Throws Exception when the file cannot be written.
void SecretSet(const QString &name, const QString &value);
bool SecretIsSet(const QString &name);
// The file that holds the secrets.
QString SecretsFileName();
