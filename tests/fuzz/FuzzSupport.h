#pragma once
// What every fuzz target shares: one offscreen Qt application, a private home (settings, cache,
// data and temporary files) so that no input touches the user's own, no way out to the network
// but the loopback, and a question front that answers like a user who cancels.
//
// A target defines LLVMFuzzerTestOneInput and FuzzTargetInit (its one-time set-up). Inside a
// target, the errors a reader documents (Exception and its kin) are the clear error it must
// give; anything else escaping, a crash, a hang or an unbounded allocation is a finding.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
void FuzzTargetInit();

namespace mirvalo::fuzz {

// The private folder of this run; files written there by one input may be overwritten by the next.
QString WorkDir();
// A file of the work folder holding bytes; gives its absolute path.
QString WriteFile(const QString &name, const QByteArray &bytes);
// Removes everything in a folder of the work folder and gives it again, empty.
QString FreshDir(const QString &name);
// Runs queued events (deferred deletes, finished fetches) so that one input leaves nothing behind.
void DrainEvents();

inline QByteArray Bytes(const uint8_t *data, size_t size) {
  return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Splits an input into up to `count` parts, each a 4-byte little-endian length and its bytes (a
// length past the end takes what is left); parts that the input does not reach are null.
QList<QByteArray> SplitParts(const QByteArray &input, int count);

}  // namespace mirvalo::fuzz
