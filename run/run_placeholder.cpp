// Placeholder so that the run library has a source until its first class lands.
