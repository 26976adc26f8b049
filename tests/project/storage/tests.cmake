# Project storage: documents, serializers, project folders, meta index, beats, migration, avatar.
set(KX_TEST_TIMEOUT 120)
