# Beat store: project drafts, the beat library, background seeding.
set(KX_TEST_LINKS Qt6::Test)
