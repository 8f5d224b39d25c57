#pragma once

#include <QFileIconProvider>
#include <QHash>
#include <QIcon>
#include <QMimeDatabase>

#include <string>

// The desktop's icon for a panel entry, chosen from the name alone: a
// folder for a directory, else the icon of the file type its extension
// names. Nothing is read from the file, so a directory of any size lists
// quickly and a slow or hung file never stalls the panel. Icons are kept
// per extension. User-interface thread only.
class FileIcons {
public:
    QIcon icon(const std::string& name, bool isDirectory);

private:
    QFileIconProvider provider;
    QMimeDatabase mimeDatabase;
    QIcon folder;
    QIcon file;
    QHash<QString, QIcon> byExtension;
};
