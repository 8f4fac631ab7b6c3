// Fonts and edit styles of the forms.
#include "ui/qt/form_style.h"

#include <QLineEdit>
#include <QStringList>
#include <QWidget>

// Supplies the fonts, the edit border and the read-only edit behaviour that forms apply while they
// are built. Font families are tried in list order, and heights are in pixels rather than points.
QFont formFont(int pixelSize) {
    QFont font;
    font.setFamilies({QStringLiteral("굴림"), QStringLiteral("Gulim"),
                      QStringLiteral("NanumGothic"), QStringLiteral("Noto Sans CJK KR"),
                      QStringLiteral("Noto Sans KR")});
    font.setPixelSize(pixelSize);
    return font;
}

QFont logFont(int pixelSize) {
    QFont font;
    font.setFamilies({QStringLiteral("굴림체"), QStringLiteral("GulimChe"),
                      QStringLiteral("NanumGothicCoding"), QStringLiteral("Noto Sans Mono CJK KR"),
                      QStringLiteral("Noto Sans Mono")});
    // Steers the substitution towards a typewriter face when no named family is installed.
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    return font;
}

QString flatEditStyle() {
    return QStringLiteral(
        "QLineEdit[frame=\"false\"] { border: 1px solid #808080; background: white; }");
}

void showStartOfReadOnlyEdits(QWidget* form) {
    // Reaches only edits that exist and are read-only at this moment, so call it after setupUi.
    for (QLineEdit* edit : form->findChildren<QLineEdit*>()) {
        if (!edit->isReadOnly()) continue;
        QObject::connect(edit, &QLineEdit::textChanged, edit,
                         [edit] { edit->setCursorPosition(0); });
    }
}
