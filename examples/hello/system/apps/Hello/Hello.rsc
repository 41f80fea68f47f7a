Placeholder Hello.rsc for the Boxwright sample project; not a real phone binary.
