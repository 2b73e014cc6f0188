/*
 * Fills two combo boxes from a symbol collection and paints the entries of the second. Items carry
 * a set name and a symbol code as data, not pointers, and later uses, painting included, look both
 * up again in the collection. A user's choice in the combo of sets refills the combo of symbols,
 * whose delegate calls back into DrawEntry. Hand in the combo of sets first: the combo of symbols
 * is filled from the set current at that moment, and a later selection made by code does not
 * refill it.
 */
#include "kit/widgets/GisSymbolCombos.h"

#include "kit/GisSymbols.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

constexpr int kGlyphSize = 16;
// An item names its set by the set's name and a symbol by its code within that set; both are
// looked up in the collection when used.
constexpr int kDefRole = Qt::UserRole + 1;
constexpr int kSetRole = Qt::UserRole + 2;

// An item without set data gives an invalid variant and so null. If two sets share a name, the
// first one wins.
const TzkSymbolSetBase *setNamed(const TzkSymbolCollection &collection, const QVariant &name) {
  if (!name.isValid()) return nullptr;
  const QString s = name.toString();
  for (int i = 0; i < collection.Count(); ++i)
    if (collection.ItemsGet(i)->Name() == s) return collection.ItemsGet(i);
  return nullptr;
}

// An item of the combo of sets carries a set name but no code, so it gives null here without a
// search.
const TzkSymbolDefBase *definitionOf(const TzkSymbolCollection &collection, const QVariant &set, const QVariant &code) {
  const TzkSymbolSetBase *s = code.isValid() ? setNamed(collection, set) : nullptr;
  return s ? s->Find(code.toInt()) : nullptr;
}

// Draws the entries of the symbol combo through its collection, one fixed height each.
class SymbolDelegate : public QStyledItemDelegate {
public:
  SymbolDelegate(const TzkSymbolCombos &combos, QObject *parent) : QStyledItemDelegate(parent), combos_(combos) {}
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const TzkSymbolDefBase *def = definitionOf(combos_.Collection(), index.data(kSetRole), index.data(kDefRole));
    // An entry whose set or code the collection no longer holds falls back to Qt's own drawing of
    // the stored item text.
    if (!def) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    // DrawEntry takes the colour of the glyph and the name from the painter's pen, so the pen must
    // be set before the call.
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    combos_.DrawEntry(*painter, option.rect, *def, option.font);
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // At least 20 pixels: DrawEntry centres the 16 pixel glyph 9 below the top, so it covers 1 to
    // 17.
    s.setHeight(std::max(s.height(), kGlyphSize + 4));
    return s;
  }

private:
  // Held by reference, so the object must outlive the delegate, which belongs to the symbol combo.
  const TzkSymbolCombos &combos_;
};

const QString kArial = QStringLiteral("Arial");

} // namespace

TzkSymbolCombos::TzkSymbolCombos(const TzkSymbolCollection &collection, QObject *parent)
    : QObject(parent), collection_(collection) {}

// The lambdas read members, and QObject would drop the connections only after those members are
// destroyed.
TzkSymbolCombos::~TzkSymbolCombos() {
  for (const auto &c : fontConnections_) disconnect(c);
}

// Adding the first item to an emptied combo makes it current, so callers set the index they want
// after this returns.
void TzkSymbolCombos::PopulateCombo(const TzkSymbolSetBase &set, QComboBox *cb) {
  if (!cb) return;
  cb->clear();
  for (int i = 0; i < set.Count(); ++i) {
    const TzkSymbolDefBase *d = set.ItemsGet(i);
    cb->addItem(d->FsName);
    cb->setItemData(cb->count() - 1, set.Name(), kSetRole);
    cb->setItemData(cb->count() - 1, int(d->FiCode), kDefRole);
  }
}

const TzkSymbolDefBase *TzkSymbolCombos::DefinitionAt(const QComboBox *cb, int index) const {
  if (!cb || index < 0 || index >= cb->count()) return nullptr;
  return definitionOf(collection_, cb->itemData(index, kSetRole), cb->itemData(index, kDefRole));
}

const TzkSymbolSetBase *TzkSymbolCombos::SetAt(const QComboBox *cb, int index) const {
  if (!cb || index < 0 || index >= cb->count()) return nullptr;
  return setNamed(collection_, cb->itemData(index, kSetRole));
}

const TzkSymbolSetBase *TzkSymbolCombos::chosenSet() const {
  return FcmbFont ? SetAt(FcmbFont, FcmbFont->currentIndex()) : nullptr;
}

// The position in the combo decides, not the set's name: the image shows while the second entry,
// index 1, is current.
void TzkSymbolCombos::applyImageRule() {
  if (collection_.Family() != TzkSymbolFamily::Lines || !FimgSymbol || !FcmbFont) return;
  FimgSymbol->setVisible(FcmbFont->currentIndex() == 1);
}

void TzkSymbolCombos::SetComboFont(QComboBox *cb) {
  // Without this the combo handed in before would go on refilling the symbols.
  for (const auto &c : fontConnections_) disconnect(c);
  fontConnections_.clear();
  FcmbFont = cb;
  if (!cb) return;
  // Choosing a set (the list closing on it) refills the symbols.
  fontConnections_ << connect(cb, &QComboBox::activated, this, [this] { ComboSymbolPopulate(FcmbSymbol); });
  // Unlike activated, currentIndexChanged also fires when code changes the selection, so the image
  // follows both.
  if (collection_.Family() == TzkSymbolFamily::Lines)
    fontConnections_ << connect(cb, &QComboBox::currentIndexChanged, this, [this] { applyImageRule(); });
  ComboFontPopulate(cb);
  // ComboFontPopulate leaves families other than Points without a selection; the first set is
  // chosen here.
  if (collection_.Family() != TzkSymbolFamily::Points && cb->count() > 0) cb->setCurrentIndex(0);
  applyImageRule();
}

void TzkSymbolCombos::SetComboSymbol(QComboBox *cb) {
  FcmbSymbol = cb;
  if (!cb) return;
  // setItemDelegate does not take ownership; the combo frees the delegate as its parent.
  cb->setItemDelegate(new SymbolDelegate(*this, cb));
  ComboSymbolPopulate(cb);
}

void TzkSymbolCombos::SetImageSymbol(QLabel *image) {
  FimgSymbol = image;
  applyImageRule();
}

void TzkSymbolCombos::ComboFontPopulate(QComboBox *cb) {
  if (!cb) return;
  const int before = cb->currentIndex();
  {
    // Keeps listeners from seeing the passing states while the list is emptied and refilled.
    const QSignalBlocker quiet(cb);
    cb->clear();
    for (int i = 0; i < collection_.Count(); ++i) {
      cb->addItem(collection_.ItemsGet(i)->Name());
      cb->setItemData(i, collection_.ItemsGet(i)->Name(), kSetRole);
    }
    // Going to -1 while signals are blocked makes a selection below a real change, which is then
    // signalled.
    cb->setCurrentIndex(-1);
  }
  if (collection_.Family() == TzkSymbolFamily::Points)
    cb->setCurrentIndex(before >= 0 && before < cb->count() ? before : (cb->count() > 0 ? 0 : -1));
  else
    cb->setCurrentIndex(-1);
}

// Points keep the entry's position across sets: with entry 5 selected, a new set of 8 symbols
// keeps 5 and one of 4 falls back to 0. Other families end with nothing selected, so the caller or
// the user must choose.
void TzkSymbolCombos::ComboSymbolPopulate(QComboBox *cb) {
  if (!cb) return;
  // Read before clear(), which resets the index.
  const int before = cb->currentIndex();
  const TzkSymbolSetBase *set = chosenSet();
  if (collection_.Family() == TzkSymbolFamily::Points) {
    cb->clear();
    if (!set) return;
    PopulateCombo(*set, cb);
    cb->setCurrentIndex(before >= 0 && before < cb->count() ? before : (cb->count() > 0 ? 0 : -1));
    return;
  }
  cb->setUpdatesEnabled(false);
  cb->clear();
  if (set) PopulateCombo(*set, cb);
  cb->setCurrentIndex(-1);
  cb->setUpdatesEnabled(true);
}

int TzkSymbolCombos::ComboItemsIndex(const TzkSymbolDefBase *def) {
  if (!FcmbFont || !FcmbSymbol) return -1;
  if (!def) {
    if (FcmbFont->count() > 0) FcmbFont->setCurrentIndex(0);
    if (FcmbSymbol->count() > 0) FcmbSymbol->setCurrentIndex(0);
    applyImageRule();
    return -1;
  }
  // Sets are compared by address, so a definition from another collection is not found even if its
  // set has the same name.
  int setIndex = -1;
  for (int i = 0; i < FcmbFont->count(); ++i)
    if (SetAt(FcmbFont, i) == def->SymbolFont()) setIndex = i;
  if (setIndex < 0) return -1;
  if (FcmbFont->currentIndex() != setIndex) {
    FcmbFont->setCurrentIndex(setIndex);
    applyImageRule();
    // setCurrentIndex does not emit activated, so the symbols of the new set must be filled in
    // here before the search below.
    ComboSymbolPopulate(FcmbSymbol);
  }
  for (int i = 0; i < FcmbSymbol->count(); ++i) {
    if (DefinitionAt(FcmbSymbol, i) != def) continue;
    if (FcmbSymbol->currentIndex() != i) FcmbSymbol->setCurrentIndex(i);
    return i;
  }
  // The combo of sets stays on the definition's set even though the symbol was not found in it.
  return -1;
}

void TzkSymbolCombos::DrawEntry(QPainter &painter, const QRect &rect, const TzkSymbolDefBase &def,
                                const QFont &font) const {
  const TzkSymbolSetBase *set = def.SymbolFont();
  const auto *line = dynamic_cast<const TzkLinjeDef *>(&def);
  // A line with an SVG gets no glyph in its row; its picture goes to the image label at the end.
  const bool svg = line && !line->FsSVG.isEmpty();
  const bool glyph = set && !set->FontName().isEmpty() && !svg;
  if (glyph) {
    // The same symbol the map draws for this font and code.
    if (const TGIS_SymbolPtr sym = TGIS_SymbolList::Prepare(def.SymbolString())) {
      painter.save();
      painter.setRenderHint(QPainter::Antialiasing);
      // In a row 100 wide the centre is at 88, so the glyph covers 80 to 96; the name gets 72
      // pixels from 4 and ends at 76, clear of it.
      sym->Draw(painter, QPointF(rect.x() + rect.width() - 20 + kGlyphSize / 2.0, rect.top() + kGlyphSize / 2.0 + 1),
                kGlyphSize, 0, painter.pen().color(), Qt::transparent);
      painter.restore();
    }
  }
  QFont nameFont = font;
  if (collection_.Family() == TzkSymbolFamily::Lines || !glyph) nameFont.setFamily(kArial);
  painter.setFont(nameFont);
  painter.drawText(QRect(rect.left() + 4, rect.top(), std::max(0, rect.width() - 28), rect.height()),
                   Qt::AlignLeft | Qt::AlignTop, def.FsName);
  if (svg && FimgSymbol) {
    // The image follows the last drawn arrow, normally the chosen one.
    if (const TGIS_SymbolPtr sym = TGIS_SymbolList::Prepare(line->FsSVG)) {
      // A label without any area gets a 32 by 32 picture.
      const QSize size = FimgSymbol->size().isEmpty() ? QSize(32, 32) : FimgSymbol->size();
      FimgSymbol->setPixmap(QPixmap::fromImage(sym->Preview(size)));
    }
  }
}
