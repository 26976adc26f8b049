# Text items over a real session and project: default, styled and title-template texts, their
# undo, removal and edit requests; SRT files imported at once or in cancellable batches.
set(KX_TEST_LINKS Qt6::Test Qt6::Gui kx_app)
set(KX_TEST_GUI ON)
