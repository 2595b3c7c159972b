/*
 * Builds the character-set combo box from OfferedCharsets, storing each set's enum value as its
 * item data. Moving between the box and a Charset goes by that data, never by row.
 */
#include "shared/CharsetChoice.h"

#include <QComboBox>

namespace kovra::desktop {

QComboBox* CharsetPickList(QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(kCharsetComboName);
    list->setAccessibleName("Character set");
    list->setEditable(false);
    for (Charset charset : OfferedCharsets()) {
        const std::string_view name = CharsetName(charset);
        // The set itself travels with its entry: the list's order is not the enum's business.
        list->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                      static_cast<int>(charset));
    }
    return list;
}

void ShowCharset(QComboBox& list, Charset charset) {
    const int index = list.findData(static_cast<int>(charset));
    // A set that is not in the list shows the first entry.
    list.setCurrentIndex(index < 0 ? 0 : index);
}

Charset ChosenCharset(const QComboBox& list) {
    const QVariant data = list.currentData();
    // With no current item (an empty list or index -1), the data is invalid and the result is
    // kAuto.
    return data.isValid() ? static_cast<Charset>(data.toInt()) : Charset::kAuto;
}

}  // namespace kovra::desktop
