# Three layers for the include check's own test: the keys may use the settings' keys,
# not the shell.
set(CLAVIS_LAYERS "settings=settings;keyboard=keyboard,settings;app=app,keyboard,settings")
