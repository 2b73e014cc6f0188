#pragma once
// The two combo boxes that offer a family's symbols: one lists the sets, one the symbols of the
// chosen set, each drawn with its glyph as the map draws it. For lines an image shows the arrow
// of the chosen SVG symbol while the "CGM" set is chosen.
#include "kit/GisSymbolSets.h"

#include <QComboBox>
#include <QLabel>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

class QPainter;
class QRect;

class TzkSymbolCombos : public QObject {
  Q_OBJECT
public:
  explicit TzkSymbolCombos(const TzkSymbolCollection &collection, QObject *parent = nullptr);
  ~TzkSymbolCombos() override;

  const TzkSymbolCollection &Collection() const { return collection_; }
  QComboBox *ComboFont() const { return FcmbFont; }
  QComboBox *ComboSymbol() const { return FcmbSymbol; }
  QLabel *ImageSymbol() const { return FimgSymbol; }
  // Hands in the window's combo of sets (null to let go): choosing a set refills the symbols.
  void SetComboFont(QComboBox *cb);
  // Hands in the combo of symbols: drawn by the collection at a fixed item height.
  void SetComboSymbol(QComboBox *cb);
  // Lines: the image that shows the chosen arrow.
  void SetImageSymbol(QLabel *image);

  void ComboFontPopulate(QComboBox *cb);
  void ComboSymbolPopulate(QComboBox *cb);
  // Selects the set and the entry of a definition; the entry's index, or -1 when a combo is
  // missing, the definition is null (the first entries are selected then) or not listed.
  int ComboItemsIndex(const TzkSymbolDefBase *def);

  // Empties a combo and lists a set's definitions, each item naming its set and code.
  static void PopulateCombo(const TzkSymbolSetBase &set, QComboBox *cb);
  // The definition or set an item names, as the collection holds it now; null when it holds
  // none of that name and code.
  const TzkSymbolDefBase *DefinitionAt(const QComboBox *cb, int index) const;
  const TzkSymbolSetBase *SetAt(const QComboBox *cb, int index) const;
  // Draws one entry of the symbol combo into a rectangle: the glyph at the right edge less 20
  // pixels, the name at the left edge plus 4.
  void DrawEntry(QPainter &painter, const QRect &rect, const TzkSymbolDefBase &def, const QFont &font) const;

private:
  void applyImageRule();
  const TzkSymbolSetBase *chosenSet() const;

  const TzkSymbolCollection &collection_;
  QPointer<QComboBox> FcmbFont;
  QPointer<QComboBox> FcmbSymbol;
  QPointer<QLabel> FimgSymbol;
  QList<QMetaObject::Connection> fontConnections_;
};
