/*
 * Chooses a panel entry's icon from its name alone: directories get the provider's folder icon,
 * and files get the theme icon for the MIME type their extension names, falling back to the
 * provider's file icon. Both provider icons are fetched on first use, and each extension's result
 * is cached.
 */
#include "widgets/fileicons.h"

#include <QFile>

QIcon FileIcons::icon(const std::string& name, bool isDirectory)
{
    if (isDirectory) {
        if (folder.isNull())
            folder = provider.icon(QAbstractFileIconProvider::Folder);
        return folder;
    }
    if (file.isNull())
        file = provider.icon(QAbstractFileIconProvider::File);

    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size())
        return file;
    const QString extension = QFile::decodeName(QByteArray::fromRawData(name.data() + dot + 1,
                                                                       static_cast<int>(name.size() - dot - 1)));
    const auto known = byExtension.constFind(extension);
    if (known != byExtension.constEnd())
        return *known;

    // Only the name is matched, never the contents.
    const QMimeType type = mimeDatabase.mimeTypeForFile(QStringLiteral("x.") + extension,
                                                        QMimeDatabase::MatchExtension);
    QIcon found = file;
    if (type.isValid() && !type.isDefault())
        found = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), file));
    // Misses are cached too, with the plain file icon, so each extension costs at most one
    // database lookup.
    byExtension.insert(extension, found);
    return found;
}
