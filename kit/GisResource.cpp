/*
 * Keeps the program's interface texts in a table that can be replaced while other threads read it.
 * The built-in English entries fill the table on first use; GisLocalize then swaps in a new table
 * made of those entries overlaid with a block of name=text lines. GisRS looks a name up, and
 * GisRSArgs puts values into the text it returns. Lookups share a read lock and the swap takes the
 * write lock, so a reader sees either the old table or the new one, not a mix. GisResourceNames
 * and GisResourceDefaults read the built-in entries alone and need no lock.
 */
#include "kit/GisResource.h"

#include <QHash>
#include <QReadWriteLock>

#include <utility>

namespace {

// One built-in entry. Both pointers refer to string literals, so the table is a compile-time
// constant and can be read from any thread.
struct Resource {
  const char *Name;
  // Decoded as UTF-8, while Name is decoded as Latin-1. A text has to stay on one line, because
  // GisLocalize splits its block at line feeds.
  const char *Text;
};

// Built-in texts (English). The program's language blocks use these names.
constexpr Resource kResources[] = {
    {"GIS_RS_CHARSET", "DEFAULT"},
    {"GIS_RS_SHOULD_NOT_BE_CALLED", "Should not be called"},
    {"GIS_RS_BTN_OK", "OK"},
    {"GIS_RS_BTN_CANCEL", "Cancel"},
    {"GIS_RS_BTN_APPLY", "Apply"},
    {"GIS_RS_BTN_CLOSE", "Close"},
    {"GIS_RS_BTN_HELP", "Help"},
    {"GIS_RS_BTN_YES", "Yes"},
    {"GIS_RS_BTN_NO", "No"},
    {"GIS_RS_BTN_ADD", "Add"},
    {"GIS_RS_BTN_DELETE", "Delete"},
    {"GIS_RS_GENERAL_LAYER_NAME", "Layer"},
    {"GIS_RS_GENERAL_FILE_ALL", "All files"},
    {"GIS_RS_GENERAL_FILE_VECTOR", "Vector files"},
    {"GIS_RS_GENERAL_FILE_PIXEL", "Raster files"},
    {"GIS_RS_GENERAL_FILE_SHP", "Shapefiles"},
    {"GIS_RS_GENERAL_FILE_SQLITE", "SQLite databases"},
    {"GIS_RS_GENERAL_FILE_WEB", "Web layers"},
    {"GIS_RS_GENERAL_FILE_ALLSUPPORTED", "All supported files"},
    {"GIS_RS_ERR_FILEOPEN", "Cannot open file %s"},
    {"GIS_RS_ERR_FILEWRITE", "Cannot write file %s"},
    {"GIS_RS_ERR_FILENOTFOUND", "File not found: %s"},
    {"GIS_RS_ERR_FILEFORMAT", "Unsupported file format: %s"},
    {"GIS_RS_ERR_FILEBADFORMAT", "Bad file format: %s"},
    {"GIS_RS_ERR_FILEUNREADABLE", "Cannot open %s: the file is damaged or in a format that cannot be read. Check that it is the right file."},
    {"GIS_RS_DETAIL", "Detail: %s"},
    {"GIS_RS_ERR_NOTAFILE", "Cannot open %s: it is no ordinary file but %s, and only files are read as data."},
    {"GIS_RS_ERR_COMPANIONNOTAFILE", "Cannot open %s: %s beside it, which is read with it, is no ordinary file but %s, and only files are read as data."},
    {"GIS_RS_ERR_SAVEUNREADFEATURES", "Cannot save %s: %s of its features could not be read from it, and saving would lose them."},
    {"GIS_RS_INFO_UNREADFEATURES", "%s opened without %s of its features, which could not be read; it cannot be saved over the file."},
    {"GIS_RS_ERR_SEAMLESS", "Cannot open %s: it is a seamless table of other tables, which the program does not read."},
    {"GIS_RS_KIND_FOLDER", "a folder"},
    {"GIS_RS_KIND_PIPE", "a pipe"},
    {"GIS_RS_KIND_SOCKET", "a socket"},
    {"GIS_RS_KIND_DEVICE", "a device"},
    {"GIS_RS_ERR_FILENAME_UNREADABLE", "Cannot open %s: the name of the file holds characters that cannot be read as text. Give the file a new name (in the file manager, for example) and open it again."},
    {"GIS_RS_ERR_LAYEREXISTS", "Layer already exists: %s"},
    {"GIS_RS_ERR_LAYERNOTOPEN", "Layer is not open: %s"},
    {"GIS_RS_ERR_LAYERREADONLY", "Layer is read only: %s"},
    {"GIS_RS_ERR_FIELDNOTFOUND", "Field not found: %s"},
    {"GIS_RS_ERR_FIELDEXISTS", "Field already exists: %s"},
    {"GIS_RS_ERR_FIELDBADNAME", "Bad field name: %s"},
    {"GIS_RS_ERR_SHAPETYPE", "Wrong shape type"},
    {"GIS_RS_ERR_QUERY", "Error in query: %s"},
    {"GIS_RS_ERR_CSUNKNOWN", "Unknown coordinate system: %s"},
    {"GIS_RS_ERR_CSTRANSFORM", "Cannot transform coordinates: %s"},
    {"GIS_RS_ERR_TOPOLOGY", "Topology error: %s"},
    {"GIS_RS_ERR_DATABASE", "Database error: %s"},
    {"GIS_RS_ERR_SERVER", "Server error: %s"},
    {"GIS_RS_ERR_SERVICE_UNREACHABLE", "The map service cannot be reached: %s"},
    {"GIS_RS_ERR_HOST_NOTFOUND", "the server %s is not found"},
    {"GIS_RS_ERR_HOST_NOCONNECTION", "the server %s takes no connections"},
    {"GIS_RS_ERR_HOST_TIMEOUT", "no answer from %s in time"},
    {"GIS_RS_ERR_HOST_STATUS", "the server %s answered HTTP %s"},
    {"GIS_RS_ERR_HOST_CERTIFICATE", "the certificate of the server %s cannot be verified (check the address and that the server's certificate is trusted)"},
    {"GIS_RS_ERR_HOST_TOOLARGE", "the answer from the server %s is too large"},
    {"GIS_RS_ERR_HOST_FAILED", "the transfer with the server %s failed"},
    {"GIS_RS_WEB_NO_ANSWER_WITHIN", "the map service did not answer within %s s"},
    {"GIS_RS_WEB_PARTS_MISSING", "parts of the map could not be fetched"},
    {"GIS_RS_ERR_CAPABILITIES", "The capabilities of the map service cannot be read: %s"},
    {"GIS_RS_ERR_SERVICE_REPORTED", "The map service reported an error: %s"},
    {"GIS_RS_ERR_NO_IMAGE", "The map server did not answer with an image (HTTP %s, %s)"},
    {"GIS_RS_ERR_NO_IMAGE_REPORTED", "The map server did not answer with an image but reported an error: %s"},
    {"GIS_RS_CS_DLG", "Coordinate System"},
    {"GIS_RS_CS_UNKNOWN", "Unknown"},
    {"GIS_RS_CS_GEOGRAPHIC", "Geographic"},
    {"GIS_RS_CS_PROJECTED", "Projected"},
    {"GIS_RS_CSSETUP_DLG", "Coordinate system setup"},
    {"GIS_RS_CSSETUP_SEARCH", "Search:"},
    {"GIS_RS_CSSETUP_EPSG", "EPSG code:"},
    {"GIS_RS_CSSETUP_NAME", "Name:"},
    {"GIS_RS_CSSETUP_WKT", "WKT:"},
    {"GIS_RS_CSSETUP_NONE", "None"},
    {"GIS_RS_CSSETUP_NOTFOUND", "No coordinate system found"},
    {"GIS_RS_ATTRIBUTES_DLG", "Attributes"},
    {"GIS_RS_ATTRIBUTES_DLG_ADD", "Add field"},
    {"GIS_RS_ATTRIBUTES_DLG_DELETE", "Delete field"},
    {"GIS_RS_ATTRIBUTES_DLG_NAME", "Name"},
    {"GIS_RS_ATTRIBUTES_DLG_TYPE", "Type"},
    {"GIS_RS_ATTRIBUTES_DLG_WIDTH", "Width"},
    {"GIS_RS_ATTRIBUTES_DLG_DECIMAL", "Decimals"},
    {"GIS_RS_ATTRIBUTES_DLG_VALUE", "Value"},
    {"GIS_RS_ATTRIBUTES_DLG_CMBTYPE_STRING", "String"},
    {"GIS_RS_ATTRIBUTES_DLG_CMBTYPE_NUMBER", "Number"},
    {"GIS_RS_ATTRIBUTES_DLG_CMBTYPE_FLOAT", "Float"},
    {"GIS_RS_ATTRIBUTES_DLG_CMBTYPE_BOOLEAN", "Boolean"},
    {"GIS_RS_ATTRIBUTES_DLG_CMBTYPE_DATE", "Date"},
    {"GIS_RS_LEGEND_DLG", "Layer properties"},
    {"GIS_RS_LEGEND_TAB_GENERAL", "General"},
    {"GIS_RS_LEGEND_TAB_MARKER", "Marker"},
    {"GIS_RS_LEGEND_TAB_LINE", "Line"},
    {"GIS_RS_LEGEND_TAB_AREA", "Area"},
    {"GIS_RS_LEGEND_TAB_LABEL", "Label"},
    {"GIS_RS_LEGEND_TAB_PIXEL", "Pixel"},
    {"GIS_RS_LEGEND_PRM_VISIBLE", "Visible"},
    {"GIS_RS_LEGEND_PRM_CAPTION", "Caption"},
    {"GIS_RS_LEGEND_PRM_TRANSPARENCY", "Transparency"},
    {"GIS_RS_LEGEND_PRM_COLOR", "Color"},
    {"GIS_RS_LEGEND_PRM_OUTLINECOLOR", "Outline color"},
    {"GIS_RS_LEGEND_PRM_OUTLINEWIDTH", "Outline width"},
    {"GIS_RS_LEGEND_PRM_SIZE", "Size"},
    {"GIS_RS_LEGEND_PRM_WIDTH", "Width"},
    {"GIS_RS_LEGEND_PRM_STYLE", "Style"},
    {"GIS_RS_LEGEND_PRM_FIELD", "Field"},
    {"GIS_RS_LEGEND_PRM_FONT", "Font"},
    {"GIS_RS_LEGEND_PRM_QUERY", "Query"},
    {"GIS_RS_LEGEND_PRM_MINSCALE", "Minimum scale"},
    {"GIS_RS_LEGEND_PRM_MAXSCALE", "Maximum scale"},
    {"GIS_RS_LEGEND_PRM_SECTION", "Section"},
    {"GIS_RS_LEGEND_PRM_ADDSECTION", "Add section"},
    {"GIS_RS_LEGEND_PRM_DELETESECTION", "Delete section"},
    {"GIS_RS_BUSY_READ", "Reading"},
    {"GIS_RS_BUSY_SAVE", "Saving"},
    {"GIS_RS_BUSY_IMPORT", "Importing"},
    {"GIS_RS_BUSY_EXPORT", "Exporting"},
    {"GIS_RS_BUSY_INDEX", "Building index"},
    {"GIS_RS_BUSY_PAINT", "Drawing"},
    {"GIS_RS_BUSY_DOWNLOAD", "Downloading"},
    {"GIS_RS_PRINT_PREVIEW_DLG", "Print preview"},
    {"GIS_RS_PRINT_PREVIEW_PRINT", "Print"},
    {"GIS_RS_PRINT_PREVIEW_PAGE", "Page %d of %d"},
};

// The live table and the lock that guards it; after construction, texts is touched only with the
// lock held.
struct Store {
  QReadWriteLock lock;
  QHash<QString, QString> texts;
  Store() { texts = Defaults(); }
  // Static, so that GisLocalize can build a fresh table without touching the shared one or its
  // lock.
  static QHash<QString, QString> Defaults() {
    QHash<QString, QString> t;
    for (const auto &r : kResources) t.insert(QString::fromLatin1(r.Name), QString::fromUtf8(r.Text));
    return t;
  }
};

// The store is built on the first call, which C++ makes safe when several threads arrive together,
// so a lookup during the start-up of other static objects works too.
Store &TheStore() {
  static Store store;
  return store;
}

} // namespace

// Each call starts again from the built-in entries, so a block replaces the one before it rather
// than adding to it. Names the block leaves out go back to English, and an empty block restores
// all the defaults.
void GisLocalize(const QString &block) {
  QHash<QString, QString> texts = Store::Defaults();
  const QStringList lines = block.split(QLatin1Char('\n'));
  // Taken by value, since the line may be shortened below while the list stays const.
  for (QString line : lines) {
    // Splitting at the line feed leaves the carriage return of a CRLF ending, which would
    // otherwise become the last character of the text.
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Skips lines without an equals sign (-1), blank ones among them, and lines that begin with
    // one (0).
    if (eq <= 0) continue;
    const QString name = line.left(eq).trimmed();
    // The block's header line, as GisResourceDefaults writes it, is no text and stays out of the
    // table.
    if (name.compare(QLatin1String("CodePage"), Qt::CaseInsensitive) == 0) continue;
    // Only the first equals sign divides: "A=b=c" stores "b=c" under "A". The name is trimmed but
    // the text keeps its spaces, and a name given twice takes the later text.
    texts.insert(name, line.mid(eq + 1));
  }
  Store &store = TheStore();
  // Taken only now that parsing is done, so readers wait no longer than the swap takes.
  QWriteLocker lock(&store.lock);
  store.texts = std::move(texts);
}

// Names match case-sensitively. The result is a QString of its own, made while the lock is held,
// so it stays valid when GisLocalize later replaces the table.
QString GisRS(QStringView name) {
  Store &store = TheStore();
  QReadLocker lock(&store.lock);
  const auto it = store.texts.constFind(name.toString());
  // An unknown name comes back as itself, so a missing entry shows up as its name rather than as
  // an empty text.
  return it != store.texts.constEnd() ? *it : name.toString();
}

// Fills the %s markers from left to right, so a translated text must keep them in the same order
// as the English one. Markers left without a value stay in the text, and other kinds such as %d
// are not touched.
QString GisRSArgs(QStringView name, std::initializer_list<QString> args) {
  QString t = GisRS(name);
  qsizetype from = 0;
  for (const QString &a : args) {
    const qsizetype at = t.indexOf(QLatin1String("%s"), from);
    // No marker is left, so the remaining values are dropped.
    if (at < 0) break;
    t.replace(at, 2, a);
    // Continues after the inserted value, so a %s inside it is not taken for a marker. With "the
    // server %s answered HTTP %s" and the values "a%s" and "404", the first goes in at 11, the
    // search resumes at 14, and the result is "the server a%s answered HTTP 404".
    from = at + a.size();
  }
  return t;
}

// Names come in the order of the built-in table; those that only a loaded block brought in are not
// listed.
QStringList GisResourceNames() {
  QStringList names;
  for (const auto &r : kResources) names << QString::fromLatin1(r.Name);
  return names;
}

// Writes the built-in entries in the form GisLocalize reads, whatever block is loaded at the time.
// Each entry puts its line break in front, so the block ends without one.
QString GisResourceDefaults() {
  QString block = QStringLiteral("CodePage=1252");
  for (const auto &r : kResources)
    block += QStringLiteral("\r\n") + QString::fromLatin1(r.Name) + QLatin1Char('=') + QString::fromUtf8(r.Text);
  return block;
}
