#pragma once
// Secrets of the installation (the file server's password, tokens, keys), kept apart from the
// settings in the desktop's keyring (the freedesktop Secret Service: GNOME Keyring, KWallet). Where
// no keyring answers (a session without one, a server), they are kept in
// $XDG_CONFIG_HOME/Mirvalo/Secrets.json (~/.config without it), a file only its owner may read or
// write (mode 0600), and the log and the settings window say so. A secret is never logged, shown or
// put into a message; a missing one reads as empty and the feature that needs it says that it is
// not set. A call that waits for the keyring (to unlock it, say) keeps the windows alive.
#include <QString>

// The stored secret of a name (case-insensitive), or "" when there is none.
QString SecretGet(const QString &name);
// Stores a secret; an empty value removes it. Throws Exception when it cannot be stored.
void SecretSet(const QString &name, const QString &value);
bool SecretIsSet(const QString &name);
// The file that holds the secrets where no keyring answers.
QString SecretsFileName();
// Whether the secrets are in the desktop's keyring (asks it on first use).
bool SecretsInKeyring();
// "" while the secrets are in the keyring, else the sentence that tells the user where they are.
QString SecretsStoreText();
// Whether the keyring may be asked at all (on by default). Setting it forgets what was found, so
// that the next call asks again and moves the file's secrets in. Tests keep the user's keyring out.
void SecretsKeyringAllow(bool allow);
