// Tracker window entry. The tracker program replaces this placeholder.
document.documentElement.dataset.page = "tracker";
