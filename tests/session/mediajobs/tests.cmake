# The session's hold on its background media: the apply functions of the undoable audio edits and
# the proxy switch and status that the preview and the status banner read.
set(KX_TEST_LINKS Qt6::Test Qt6::Gui kx_app)
set(KX_TEST_GUI ON)
