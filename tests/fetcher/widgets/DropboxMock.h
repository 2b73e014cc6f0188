/*
 * Answers a TDropbox client's HTTP calls from maps in memory, so tests can run transfers, paging,
 * sign-in and failures without the real service. The constructor registers one handler per
 * endpoint through route, which wraps it with the lock, the Intercept hook and, for paths under
 * /2/, the token check. Setup points a client at the fixture; AddFile and AddFolder prepare the
 * contents, and File and PathsSent show what the client did. Files and folders are keyed by
 * lower-case path, while Display keeps the spelling that goes back in the answers.
 */
#pragma once
// The cloud-storage service as the client sees it, on the loopback HTTP fixture: one account with
// files and folders in memory, pages of a set size, upload sessions, the token endpoints, and
// refusals the tests ask for. Handlers run on the fixture's thread, so the state is locked.
#include "fetcher/Dropbox2.h"

#include "platform/Exception.h"

#include "HttpFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QUrlQuery>

#include <optional>

namespace fetchertest {

// The text of the error the call throws.
inline QString errorOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const Exception &e) {
    return e.Message();
  }
  // This text stands for a call that threw nothing. Exceptions of types other than Exception pass
  // through to the test.
  return QStringLiteral("<no error>");
}

class DropboxMock {
public:
  using Request = mirvalo::test::HttpFixture::Request;
  using Response = mirvalo::test::HttpFixture::Response;

  // The handlers capture this, so the object must stay at one address while the fixture runs.
  DropboxMock() {
    route("/2/users/get_current_account", [this](const Request &) {
      return json(200, {{"account_id", "dbid:konto"},
                        {"name", QJsonObject{{"display_name", DisplayName}, {"given_name", "Ingá"}}},
                        {"email", "sameby@example.org"},
                        {"account_type", QJsonObject{{".tag", "basic"}}}});
    });
    route("/2/files/list_folder", [this](const Request &r) { return page(body(r).value("path").toString(), 0); });
    route("/2/files/list_folder/continue", [this](const Request &r) {
      // The cursor is what page wrote, folder and next index: "/Karta|100" continues in /Karta at
      // entry 100.
      const QStringList c = body(r).value("cursor").toString().split('|');
      return page(c.value(0), c.value(1).toInt());
    });
    route("/2/files/download", [this](const Request &r) {
      const QString path = arg(r).value("path").toString().toLower();
      if (!Files.contains(path)) return notFound(path);
      // Files decides whether the path exists, and Delivered may replace the bytes. The metadata
      // still gives the size from Files, so a test can make a download disagree with its announced
      // size.
      return Response{200, "application/octet-stream", Delivered.value(path, Files.value(path))};
    });
    route("/2/files/get_metadata", [this](const Request &r) {
      const QString path = body(r).value("path").toString();
      if (!Files.contains(path.toLower())) return notFound(path);
      return json(200, entry(path, false, Files.value(path.toLower()).size()));
    });
    route("/2/files/upload", [this](const Request &r) {
      const QString path = arg(r).value("path").toString();
      UploadedSizes.append(r.BodySize);
      Files.insert(path.toLower(), r.Body);
      // Display is set before entry is called, since entry takes the returned spelling from it.
      Display.insert(path.toLower(), path);
      return json(200, entry(path, false, r.BodySize));
    });
    route("/2/files/upload_session/start", [this](const Request &r) {
      const QString id = QStringLiteral("sess%1").arg(++sessionCount_);
      Sessions.insert(id, r.Body);
      return json(200, {{"session_id", id}});
    });
    route("/2/files/upload_session/append", [this](const Request &r) {
      const QJsonObject a = arg(r);
      const QString id = a.value("session_id").toString();
      if (!Sessions.contains(id)) return json(409, {{"error_summary", "not_found/"}, {"error", QJsonObject{{".tag", "not_found"}}}});
      const qint64 have = Sessions.value(id).size();
      // The offset must equal the bytes already held. With 4 bytes stored, offset 4 is appended,
      // while 0 or 8 gets a 409 that names 4 as the correct offset and leaves the session
      // unchanged.
      if (qint64(a.value("offset").toDouble()) != have)
        return json(409, {{"error_summary", "incorrect_offset/"},
                          {"error", QJsonObject{{".tag", "incorrect_offset"}, {"correct_offset", have}}}});
      Sessions[id] += r.Body;
      return Response{200, "application/json", "null"};
    });
    route("/2/files/upload_session/finish", [this](const Request &r) {
      const QJsonObject a = arg(r);
      const QString id = a.value("cursor").toObject().value("session_id").toString();
      const QString path = a.value("commit").toObject().value("path").toString();
      // The file becomes what start and append gathered. Taking the session out of the map makes a
      // later append to the same id answer not_found.
      Files.insert(path.toLower(), Sessions.take(id));
      Display.insert(path.toLower(), path);
      return json(200, entry(path, false, Files.value(path.toLower()).size()));
    });
    route("/1/oauth2/token", [this](const Request &r) {
      // The request is recorded before the code is checked, so refused attempts are in the list
      // too.
      TokenForms.append(r);
      if (r.FormValue("code") != Code) return json(400, {{"error", "invalid_grant"}});
      return json(200, {{"access_token", IssuedToken}, {"token_type", "bearer"}});
    });
    route("/1/oauth2/token_from_oauth1", [this](const Request &) { return json(200, {{"access_token", IssuedToken}}); });
  }

  QString BaseUrl() const { return http_.BaseUrl(); }
  mirvalo::test::HttpFixture &Http() { return http_; }

  // A client of this service with a valid token.
  void Setup(TDropbox &client, bool bWithToken = true) {
    // API, content and sign-in calls share one base address, because all routes are on the same
    // fixture.
    client.SetApiHost(QUrl(BaseUrl()));
    client.SetContentHost(QUrl(BaseUrl()));
    client.SetAuthHost(QUrl(BaseUrl()));
    client.SetClientID(QStringLiteral("appnyckel"));
    if (bWithToken) client.SetAccessToken(Token);
  }

  void AddFile(const QString &path, const QByteArray &data) {
    QMutexLocker lock(&mutex_);
    // Parent folders are not created. A listing of /a finds /a/b.txt, but the root shows the
    // folder a just when AddFolder has added it.
    Files.insert(path.toLower(), data);
    Display.insert(path.toLower(), path);
  }
  void AddFolder(const QString &path) {
    QMutexLocker lock(&mutex_);
    Folders.insert(path.toLower());
    Display.insert(path.toLower(), path);
  }
  QByteArray File(const QString &path) const {
    QMutexLocker lock(&mutex_);
    // An unknown path gives an empty array, the same as an empty file.
    return Files.value(path.toLower());
  }
  // Paths as sent (the body's "path"), one per request of that endpoint.
  QStringList PathsSent(const QString &endpoint) const {
    QStringList out;
    for (const Request &r : http_.Requests())
      if (r.Url.path() == endpoint) out << QJsonDocument::fromJson(r.Body).object().value("path").toString();
    return out;
  }
  // Under the lock: tests change the state between calls only.
  QString Token = QStringLiteral("sl.gammal-token");
  QString IssuedToken = QStringLiteral("sl.ny-token");
  // The å makes the code match just when it survives the client's form encoding.
  QString Code = QStringLiteral("kod-från-sidan");
  QString DisplayName = QStringLiteral("Sameby Test");
  int PageSize = 100;
  // 401 for the next this many requests whatever their token; -1: every request.
  int Refuse401 = 0;
  // Sees every request first; an answer it gives goes instead of the service's.
  std::function<std::optional<Response>(const Request &)> Intercept;
  QMap<QString, QByteArray> Files;      // lower-case path -> contents
  QMap<QString, QByteArray> Delivered;  // what a download gives instead, when set
  QSet<QString> Folders;
  QMap<QString, QString> Display;       // lower-case path -> as written
  // Session id to the bytes received so far; an entry lives from start to finish.
  QMap<QString, QByteArray> Sessions;
  QList<qint64> UploadedSizes;
  QList<Request> TokenForms;

  static Response json(int status, const QJsonObject &o) {
    return Response{status, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact)};
  }

private:
  // A body that is not a JSON object gives an empty object, so missing values read as empty
  // strings.
  static QJsonObject body(const Request &r) { return QJsonDocument::fromJson(r.Body).object(); }
  static QJsonObject arg(const Request &r) { return QJsonDocument::fromJson(r.Headers.value("dropbox-api-arg")).object(); }

  QJsonObject entry(const QString &written, bool dir, qint64 size) const {
    // Listings pass the lower-case key, and Display turns it back into the written path. A path
    // without an entry there is returned as it was given.
    const QString path = Display.value(written.toLower(), written);
    QJsonObject e{{".tag", dir ? "folder" : "file"}, {"name", path.section('/', -1)}, {"path_lower", path.toLower()},
                  {"path_display", path}, {"id", "id:" + path}};
    if (!dir) {
      e.insert("size", size);
      e.insert("client_modified", "2015-05-12T15:50:38Z");
      e.insert("server_modified", "2015-05-12T15:51:00Z");
      e.insert("rev", "0123456789abcdef");
    }
    return e;
  }

  Response notFound(const QString &path) {
    return json(409, {{"error_summary", "path/not_found/.."},
                      {"error", QJsonObject{{".tag", "path"}, {"path", QJsonObject{{".tag", "not_found"}}}}},
                      {"path", path}});
  }

  // The entries directly in a folder, in no order (the client sorts), from Index on.
  Response page(const QString &folder, int index) {
    // The root is the empty string and gives the prefix "/". There "/a.txt" is a direct entry,
    // while "/a/b.txt" is left out because its rest, "a/b.txt", holds another slash.
    const QString prefix = folder.toLower() + '/';
    QJsonArray all;
    for (const QString &d : std::as_const(Folders))
      if (d.startsWith(prefix) && !d.mid(prefix.size()).contains('/')) all.append(entry(d, true, 0));
    for (auto it = Files.cbegin(); it != Files.cend(); ++it)
      if (it.key().startsWith(prefix) && !it.key().mid(prefix.size()).contains('/'))
        all.append(entry(it.key(), false, it.value().size()));
    // An empty result is an error just for a folder that was not added; the root and known empty
    // folders give an empty page.
    if (all.isEmpty() && !folder.isEmpty() && !Folders.contains(folder.toLower())) return notFound(folder);
    QJsonArray entries;
    for (int i = index; i < all.size() && i < index + PageSize; ++i) entries.append(all[i]);
    // With 250 entries and pages of 100, the pages start at 0, 100 and 200, and the last has 50
    // entries as 300 < 250 fails. The list is rebuilt for each page, so indexes fit while the
    // contents stay unchanged.
    const bool more = index + PageSize < all.size();
    return json(200, {{"entries", entries}, {"cursor", folder + '|' + QString::number(index + PageSize)}, {"has_more", more}});
  }

  void route(const QString &path, std::function<Response(const Request &)> handler) {
    http_.Route(path, [this, path, handler](const Request &r) {
      // The lock is held through Intercept and the handler. QMutex is not recursive by default, so
      // neither may call AddFile, AddFolder or File, which would deadlock.
      QMutexLocker lock(&mutex_);
      if (Intercept)
        if (std::optional<Response> instead = Intercept(r)) return *instead;
      if (path.startsWith("/2/")) {
        // A count of 2 refuses two requests and stops at 0; -1 is not counted down. Requests
        // answered by Intercept have returned already and use up none of the count.
        if (Refuse401 != 0) {
          if (Refuse401 > 0) --Refuse401;
          return json(401, {{"error_summary", "expired_access_token/"}});
        }
        // Both the old and the issued token are accepted, so a client may change tokens during a
        // test.
        if (r.Headers.value("authorization") != "Bearer " + Token.toUtf8() &&
            r.Headers.value("authorization") != "Bearer " + IssuedToken.toUtf8())
          return json(401, {{"error_summary", "invalid_access_token/"}});
      }
      return handler(r);
    });
  }

  mutable QMutex mutex_;
  int sessionCount_ = 0;
  // Declared last, the fixture is destroyed first, while the mutex and maps its handlers use still
  // exist.
  mirvalo::test::HttpFixture http_;
};

}  // namespace fetchertest
