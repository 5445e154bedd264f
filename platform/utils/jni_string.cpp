// Placeholder until the JNI string conversion lands.
