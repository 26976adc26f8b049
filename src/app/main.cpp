// Program entry of kx_editor.
#include "app/boot/ProgramEntry.h"

#include <QQmlExtensionPlugin>

// The module "KX" (its QML files and generated type registration) is a static plug-in.
Q_IMPORT_QML_PLUGIN(KXPlugin)

int main(int argc, char* argv[])
{
    return kx::runEditor(argc, argv, kx::ProgramInfo { KX_VERSION });
}
