// Placeholder so that the foundation library has a source until its first class lands.
