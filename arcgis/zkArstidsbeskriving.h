#pragma once
// The sameby's season description ("Årstid*.rtf" beside the plan) checked in to the server, where
// it travels zipped as an attachment of the sameby's feature, or checked out from it: both
// versions found, shown to the user when both exist, and copied.
#include "core/zkDateTime.h"

#include <QString>

class TzkArcGISDefs;

class TzkArstidsbeskriving {
public:
  explicit TzkArstidsbeskriving(TzkArcGISDefs &Defs);

  // Finds both versions and asks when both exist; whether the check-in is to be done.
  bool Prepare4CheckIn();
  // The sameby's server record gets the local version; false when not prepared or it failed.
  bool DoCheckIn();
  // Finds both versions and asks when both exist; whether the check-out is to be done.
  bool Prepare4CheckOut();
  // The server version replaces the local file's content, the old file going to the trash; the
  // old file stays when the new one could not be written beside it. False when not prepared or
  // it failed.
  bool DoCheckOut();

  QString FileNameLocal() const { return FsFileNameLocal; }
  QString FileNameServer() const { return FsFileNameServer; }
  bool DoIt() const { return FbDoIt; }

private:
  void SearchLocal();
  void SearchServer();
  QString versionsText(const QString &sQuestion) const;

  TzkArcGISDefs &FDefs;
  QString FsFileNameLocal;
  QString FsFileNameServer;
  TDateTime FdtLocal = 0;
  TDateTime FdtServer = 0;
  bool FbDoIt = false;
  // The server's side could not be read: neither way may go without knowing it.
  bool FbServerUnread = false;
};
