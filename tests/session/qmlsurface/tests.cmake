# The session as the QML singleton "EditorSession" of the module "KX", read from QML.
set(KX_TEST_LINKS Qt6::Qml)
set(KX_TEST_LABELS "unit;qml")
