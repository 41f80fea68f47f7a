Placeholder Hello.app for the Boxwright sample project; not a real phone binary.
