
// The desktop bridge is added here.
