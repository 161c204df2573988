// Placeholder so that the stats library has a source until its first class lands.
