Placeholder Hello_caption.rsc for the Boxwright sample project; not a real phone binary.
